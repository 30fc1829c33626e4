#pragma once
// Our image layer: an image object with its codecs (ImageObject) and its
// picture data (ImageData). Decoding goes through WIC, except TGA and PCX,
// which Windows has no codec for; resizing and the bitmap writer are the
// portable ones in codecs/. One object is used by one thread at a time.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/WinOwners.h"
#include "render/codecs/PixelBuffer.h"

class ImageData {
 public:
  ImageData() = default;
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;

  int32_t GetWidth() const { return pixels_.width; }
  int32_t GetHeight() const { return pixels_.height; }
  // Decoded size in bytes (32-bit BGRA), clamped to the 32-bit range.
  uint32_t GetImageSize() const;
  // Resamples in place to exactly width x height. Filter 2 is the
  // high-quality (Lanczos-3) filter and the only one we have; any other code
  // uses it too. False on bad sizes, an empty image or no memory.
  bool Resize(int32_t width, int32_t height, int32_t filter);
  // Frees the pixels; the owning object can load again.
  void DeleteObject();
  // Draws the picture scaled into the destination rectangle (StretchDIBits
  // with `mode` as the stretch mode, 4 = HALFTONE). Returns the scan lines
  // drawn, 0 on failure.
  int Stretch(HDC dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, int mode, DWORD rop) const;
  // A DIB section of the picture, owned by this object and valid until the
  // picture changes or the object goes away. Null when empty.
  HBITMAP GetBitmap();

  bool Empty() const { return pixels_.Empty(); }
  const backlume::PixelBuffer& Pixels() const { return pixels_; }
  backlume::PixelBuffer& MutablePixels() {
    bitmap_.Reset();
    sourceWidth_ = sourceHeight_ = 0;
    return pixels_;
  }

  // The picture's size as the file holds it, upright: larger than the pixels
  // when the load decoded a reduced picture, else (and after anyone replaced
  // the pixels) the pixels' own size. Placement decisions go by this size,
  // so that a reduced decode changes nothing but the work done.
  int32_t SourceWidth() const { return sourceWidth_ > 0 ? sourceWidth_ : pixels_.width; }
  int32_t SourceHeight() const { return sourceHeight_ > 0 ? sourceHeight_ : pixels_.height; }
  // SourceWidth x SourceHeight x 4, clamped to the 32-bit range.
  uint32_t GetSourceImageSize() const;
  void SetSourceSize(int32_t width, int32_t height) {
    sourceWidth_ = width;
    sourceHeight_ = height;
  }

 private:
  backlume::PixelBuffer pixels_;
  UniqueBitmap bitmap_;
  int32_t sourceWidth_ = 0;
  int32_t sourceHeight_ = 0;
};

// What a load may leave out: the picture will be resampled to a size within
// width x height (upright, as shown), so the decoder need deliver no more
// than covers that; with `fit`, no more than covers the picture fitted into
// width x height with its proportions kept. Only JPEGs our own decoder reads
// are reduced, to half size at most, never below the wanted size. A
// placement that resamples only large pictures sets onlyAboveBytes: smaller
// ones (by their full decoded size) are decoded in full as before. No width
// or height: the full picture. A `preview` (a thumbnail, where speed matters
// more than the last bit of quality) may go down to 1/8 size, and where the
// system codec offers its own scaled decode, takes that.
struct DecodeHint {
  int32_t width = 0;
  int32_t height = 0;
  uint64_t onlyAboveBytes = 0;
  bool fit = false;
  bool preview = false;
};

// Encoder options of Save: transparent pixels are flattened onto this colour
// (the desktop's background colour), since a wallpaper bitmap has no alpha.
struct SaveOptions {
  COLORREF background = RGB(0, 0, 0);
};

class ImageObject {
 public:
  static constexpr int32_t kBmpCodec = 1;
  static constexpr int32_t kEncoderType = 1;

  ImageObject() = default;
  ImageObject(const ImageObject&) = delete;
  ImageObject& operator=(const ImageObject&) = delete;

  // Decodes the first frame of the file. `options`, `reserved` and `flags`
  // exist for the callers' sake and are ignored. Returns 0, or -1 when the
  // file cannot be read or decoded (or is too large to hold), in which case
  // the object is empty.
  int32_t Load(const std::string& path, const void* options = nullptr, void* reserved = nullptr, int32_t flags = 2);
  // Load that may decode a reduced picture (see DecodeHint); the data's
  // source size is then the file's own.
  int32_t LoadToCover(const std::string& path, const DecodeHint& hint);
  // Why the last Load failed, for the log (a WIC call and its HRESULT, a
  // size beyond our limits); empty after a successful one.
  const std::string& LoadError() const { return loadError_; }
  ImageData* GetObjectDataPtr() { return &data_; }
  const ImageData* GetObjectDataPtr() const { return &data_; }
  // "bmp" (any case, with or without the dot) with codec type 1 gives
  // kBmpCodec; everything else -1: the Windows bitmap is the only encoder.
  int32_t GetCodecIdFromExtension(const std::string& extension, int32_t codecType) const;
  // Writes the picture with the encoder. The file is written to a temporary
  // name beside `path` and moved over it only when complete, so a failure
  // (full disk, read-only target) leaves the previous file intact.
  // 0 on success; -1 bad codec or empty image, -2 encoding, -3 writing.
  int32_t Save(const std::string& path, int32_t codecId, const SaveOptions* options = nullptr);

 private:
  ImageData data_;
  std::string loadError_;
};

// The decoder behind Load, for tests and the benchmark: fills `out`, or
// returns false with `out` empty and, when `why` is given, the reason in it.
// With a hint it may decode a reduced picture; `sourceWidth`/`sourceHeight`,
// when given, receive the full upright size either way.
bool DecodeImageFile(const std::string& path, backlume::PixelBuffer& out, std::string* why = nullptr,
                     const DecodeHint* hint = nullptr, int32_t* sourceWidth = nullptr,
                     int32_t* sourceHeight = nullptr);

// The file extensions the installed WIC decoders claim (".png", ".webp", ...,
// lower case, with the dot), asked of the system at start-up. False, with
// the failed call and its HRESULT in `why`, when the decoders cannot be
// listed.
bool InstalledDecoderExtensions(std::vector<std::string>& extensions, std::string* why = nullptr);
