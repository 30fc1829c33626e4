#pragma once
// Portable half of the image layer: the decoders Windows has no codec for,
// the resampler behind Resize, the wallpaper bitmap writer and the fit
// arithmetic. No Win32 here; the WIC side (ImageObject) calls these.

#include <cstddef>
#include <cstdint>
#include <string>

#include "render/codecs/PixelBuffer.h"

namespace backlume {

// TGA has no magic number. The caller decides by extension (".tga", ".tpic",
// ".vda", ".icb", ".vst") and then asks whether the header is plausible.
bool LooksLikeTga(const uint8_t* data, size_t size);
// Decodes any image type 1, 2, 3, 9, 10, 11 (colour-mapped, true-colour,
// grey; raw and RLE), any origin. On failure returns false and `out` is empty.
// Truncated pixel data decodes what is there (the rest stays transparent
// black) as long as at least one row's worth arrived; otherwise it fails.
// Colour-map indices outside the map give transparent black; an alpha
// channel that is zero in every pixel is taken as opaque.
bool DecodeTga(const uint8_t* data, size_t size, PixelBuffer& out);

// Manufacturer byte 0x0A, a known version, encoding 0 or 1 and a sane bit
// layout.
bool LooksLikePcx(const uint8_t* data, size_t size);
// 1 bit in 1..4 planes, 2/4/8 bits in one plane, 8 bits in 3 or 4 planes
// (24-bit, 32-bit). Truncated data as for DecodeTga.
bool DecodePcx(const uint8_t* data, size_t size, PixelBuffer& out);

// JPEG: the start-of-image marker.
bool LooksLikeJpeg(const uint8_t* data, size_t size);

enum class JpegStatus {
  kDecoded,
  // A kind this decoder leaves to the system codec: arithmetic coding,
  // 12-bit samples, CMYK, progressive files whose scans leave the low
  // frequencies coarse (the system codec smooths those).
  kNotHandled,
  // Damaged or truncated data. The system codec may still show part of it.
  kBroken,
};
// Huffman JPEG with 8-bit samples, sequential or progressive, grey or three
// components (YCbCr, or RGB when the file says so), any sampling factors
// that divide the largest, restart markers, colours in one scan or several.
// Pixels are opaque; the EXIF orientation is not applied. `out` is empty
// unless kDecoded.
JpegStatus DecodeJpeg(const uint8_t* data, size_t size, PixelBuffer& out);

// Reduced-size decoding, for previews and for pictures far larger than the
// screen: the inverse DCT makes 4 x 4, 2 x 2 or 1 x 1 samples of each block,
// which costs far less than decoding in full and resampling. `scale` is 1,
// 2, 4 or 8; the picture comes out ceil(width / scale) x ceil(height /
// scale), with the very pixels the common decoders' scaled decode gives
// (their reduced transforms and chroma filter). Anything else as
// DecodeJpeg; a `scale` outside the four is kBroken.
JpegStatus DecodeJpegScaled(const uint8_t* data, size_t size, int scale, PixelBuffer& out);

// The picture's size from the frame header (before any scaling and before
// the EXIF orientation); false when there is no readable frame header.
bool ReadJpegSize(const uint8_t* data, size_t size, int* width, int* height);

// The largest of 1, 2, 4, 8 at which a width x height picture still covers
// wantWidth x wantHeight in both directions (1 when even the full size does
// not, or any argument is not positive). The wanted size is in the file's
// own orientation: swap it for EXIF orientations 5 to 8.
int JpegScaleFor(int width, int height, int wantWidth, int wantHeight);

// DecodeJpegScaled at JpegScaleFor's scale for the file's own size: the
// smallest decode that is still at least wantWidth x wantHeight (or the full
// picture, if that is smaller), to be resampled to the exact size after.
JpegStatus DecodeJpegToCover(const uint8_t* data, size_t size, int wantWidth, int wantHeight, PixelBuffer& out);

// Resamples src to exactly width x height with a separable Lanczos-3 filter
// (filter code 2), alpha-weighted so transparent edges do not darken.
// `dst` may not alias `src`. False on bad sizes or allocation failure.
bool ResizeBgra(const PixelBuffer& src, int width, int height, PixelBuffer& dst);

// ResizeBgra and DecodeJpeg split large pictures across up to `maxThreads`
// threads (0, the default: two when the machine has more than one core; 1:
// only the calling thread). `captureCaller`, if not null, runs on the thread
// that calls them, and what it returns is handed to `helperInit`, which runs
// first on each of its helper threads. The Win32 side passes the caller's
// priority along: helpers of the idle-priority image worker stay idle, and
// a dialog's thread never waits on an idle helper. Process-wide; set it once
// at start-up.
void SetImageThreading(int maxThreads, intptr_t (*captureCaller)(), void (*helperInit)(intptr_t));

// A 24-bit bottom-up Windows bitmap file (BITMAPFILEHEADER + BITMAPINFOHEADER,
// rows padded to 4 bytes). Pixels are composited over `backgroundBgr`
// (0x00BBGGRR, i.e. a COLORREF) by their alpha. Empty string on failure.
std::string EncodeBmp24(const PixelBuffer& src, uint32_t backgroundBgr);

struct FitResult {
  int width;
  int height;
};
// The largest size with the image's proportions that fits the screen, in
// single precision with truncation, exactly as the wallpaper change has always
// computed it (a small image is enlarged up to the screen). Neither side is
// ever below 1; {0, 0} when any argument is not positive.
FitResult FitSize(int imageW, int imageH, int screenW, int screenH);

}  // namespace backlume
