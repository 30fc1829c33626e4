#include "render/ImageObject.h"

#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/FileUtil.h"
#include "base/Utf.h"
#include "imagelist/ImageExtensions.h"
#include "render/DecoderGuards.h"
#include "render/Orientation.h"
#include "render/codecs/Codecs.h"

using backlume::PixelBuffer;

namespace {

// TGA has no signature; these are the extensions its writers use.
bool HasTgaExtension(const std::string& path) {
  static const char* const kExts[] = {".tga", ".tpic", ".vda", ".icb", ".vst"};
  std::string lower = ToLowerAscii(path);
  for (const char* ext : kExts) {
    size_t n = std::strlen(ext);
    if (lower.size() >= n && lower.compare(lower.size() - n, n, ext) == 0) return true;
  }
  return false;
}

bool ReadHead(const std::wstring& path, uint8_t* buf, DWORD size, DWORD* got) {
  UniqueFile f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return false;
  return ReadFile(f.Get(), buf, size, got, nullptr) != 0;
}

// Raw files cannot be larger than their biggest legal picture plus headers,
// palettes and RLE overhead; the limit keeps a hostile file from pulling a
// huge allocation before the decoder has looked at it.
constexpr size_t kMaxOwnCodecFile = backlume::kMaxImageBytes + (1u << 20);

bool DecodeOwnCodec(const std::string& path, bool pcx, PixelBuffer& out) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, kMaxOwnCodecFile)) return false;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (pcx) return backlume::DecodePcx(data, bytes.size(), out);
  return backlume::DecodeTga(data, bytes.size(), out);
}

// The stored size that covers the hint for a picture stored as width x
// height. The hint is upright; orientations 5 to 8 turn the stored picture a
// quarter, so the stored size must cover the hint turned. False when the
// hint asks for no reduction.
bool WantedStoredSize(const DecodeHint* hint, int width, int height, int orientation, int* wantW, int* wantH) {
  if (!hint || hint->width <= 0 || hint->height <= 0) return false;
  const bool turned = orientation >= 5 && orientation <= 8;
  int w = hint->width, h = hint->height;
  if (hint->fit) {
    // FitSize as the change computes it, on the upright size.
    const backlume::FitResult fit = backlume::FitSize(turned ? height : width, turned ? width : height, w, h);
    w = fit.width;
    h = fit.height;
  }
  *wantW = turned ? h : w;
  *wantH = turned ? w : h;
  return true;
}

// The DCT scale (1, 2, 4 or 8) at which a JPEG of the file's own size still
// covers the hint.
int JpegScaleForHint(const uint8_t* data, size_t size, int orientation, const DecodeHint* hint) {
  int width = 0, height = 0, wantW = 0, wantH = 0;
  if (!hint || !backlume::ReadJpegSize(data, size, &width, &height)) return 1;
  if (uint64_t(width) * uint64_t(height) * 4u <= hint->onlyAboveBytes) return 1;
  if (!WantedStoredSize(hint, width, height, orientation, &wantW, &wantH)) return 1;
  const int scale = backlume::JpegScaleFor(width, height, wantW, wantH);
  // Never below 1/2 for a wallpaper: the 4 x 4 and 1 x 1 transforms alias
  // fine detail that a Lanczos reduction from the full picture smooths away.
  // On a detailed 510 x 532 photo, 1/2 then resampled stays at 43-51 dB PSNR
  // of the full route whatever the final size; 1/4 gave 31-35 dB and 1/8
  // 28-33 dB. A thumbnail is too small to show the difference.
  return hint->preview ? scale : std::min(scale, 2);
}

// Most photos take our own decoder, which writes straight into the picture
// buffer. False sends the file on to WIC: kinds our decoder leaves alone,
// and damaged files, of which WIC's decoder salvages what it can. On success
// `sourceWidth` x `sourceHeight` is the full upright size, which exceeds the
// picture's when the hint let it be decoded reduced.
bool DecodeOwnJpeg(const std::string& path, const DecodeHint* hint, PixelBuffer& out, int32_t* sourceWidth,
                   int32_t* sourceHeight) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, kMaxOwnCodecFile)) return false;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const int orientation = backlume::JpegExifOrientation(data, bytes.size());
  const int scale = JpegScaleForHint(data, bytes.size(), orientation, hint);
  int width = 0, height = 0;
  if (scale > 1) {
    if (!backlume::ReadJpegSize(data, bytes.size(), &width, &height) ||
        backlume::DecodeJpegScaled(data, bytes.size(), scale, out) != backlume::JpegStatus::kDecoded)
      return false;
  } else {
    if (backlume::DecodeJpeg(data, bytes.size(), out) != backlume::JpegStatus::kDecoded) return false;
    width = out.width;
    height = out.height;
  }
  std::string().swap(bytes);
  if (!backlume::ApplyExifOrientation(out, orientation)) {
    out.Clear();
    return false;
  }
  const bool turned = orientation >= 5 && orientation <= 8;
  *sourceWidth = turned ? height : width;
  *sourceHeight = turned ? width : height;
  return true;
}

// EXIF orientation of a JPEG frame; 1 when absent or unreadable. Wine's
// JPEG decoder gives a metadata reader that finds no EXIF tags: then the
// file's own APP1 segment, which sits in the first 64 KB, is read directly.
int JpegOrientation(IWICBitmapDecoder* decoder, IWICBitmapFrameDecode* frame, const std::wstring& path) {
  GUID container{};
  if (FAILED(decoder->GetContainerFormat(&container)) || container != GUID_ContainerFormatJpeg) return 1;
  ComPtr<IWICMetadataQueryReader> reader;
  if (SUCCEEDED(frame->GetMetadataQueryReader(reader.Put())) && reader) {
    PROPVARIANT value;
    PropVariantInit(&value);
    int orientation = 0;
    if (SUCCEEDED(reader->GetMetadataByName(L"/app1/ifd/{ushort=274}", &value)) && value.vt == VT_UI2)
      orientation = value.uiVal;
    PropVariantClear(&value);
    if (orientation != 0) return orientation;
  }
  std::vector<uint8_t> head(65536 + 4);
  DWORD got = 0;
  if (!ReadHead(path, head.data(), static_cast<DWORD>(head.size()), &got)) return 1;
  return backlume::JpegExifOrientation(head.data(), got);
}

std::string SizeText(unsigned long long w, unsigned long long h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

// Failed WIC calls go into the reason the caller logs.
bool WicFailed(HRESULT hr, const char* api, std::string* why) {
  if (SUCCEEDED(hr)) return false;
  if (why) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08lX)", api, static_cast<unsigned long>(hr));
    *why = text;
  }
  return true;
}

// The caller keeps COM initialised while it uses the factory.
bool CreateWicFactory(ComPtr<IWICImagingFactory>& factory, std::string* why) {
  return !WicFailed(CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                     factory.PutVoid()),
                    "CoCreateInstance(WICImagingFactory)", why);
}

// The size the file's header claims, read at offsets through one handle.
backlume::ClaimedSize ClaimedSizeOf(const std::wstring& path) {
  UniqueFile f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return {};
  return backlume::ReadClaimedSize([&f](uint64_t offset, uint8_t* out, size_t n) -> size_t {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    DWORD got = 0;
    if (at.QuadPart < 0 || !SetFilePointerEx(f.Get(), at, nullptr, FILE_BEGIN) ||
        !ReadFile(f.Get(), out, static_cast<DWORD>(std::min<size_t>(n, 1u << 20)), &got, nullptr))
      return 0;
    return got;
  });
}

// MinGW's wincodec.h lacks the codecs' scaled-decode interface; this is its
// documented layout (IUnknown, then these four in this order).
struct WicSourceTransform : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT width, UINT height,
                                               WICPixelFormatGUID* format, WICBitmapTransformOptions transform,
                                               UINT stride, UINT bufferSize, BYTE* buffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestSize(UINT* width, UINT* height) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetClosestPixelFormat(WICPixelFormatGUID* format) = 0;
  virtual HRESULT STDMETHODCALLTYPE DoesSupportTransform(WICBitmapTransformOptions transform, BOOL* supported) = 0;
};
// {3B16811B-6A43-4EC9-B713-3D5A0C13B940}
constexpr IID kIidWicSourceTransform = {0x3b16811b, 0x6a43, 0x4ec9, {0xb7, 0x13, 0x3d, 0x5a, 0x0c, 0x13, 0xb9, 0x40}};

enum class TransformResult { kDecoded, kUnavailable, kFailed };

// The frame's own scaled decode, where its codec offers one (Windows' JPEG
// codec does; Wine's codecs do not), to at least wantW x wantH stored
// pixels. kUnavailable leaves the frame to the full decode.
TransformResult DecodeWithSourceTransform(IWICBitmapFrameDecode* frame, UINT w, UINT h, int wantW, int wantH,
                                          PixelBuffer& out, std::string* why) {
  ComPtr<WicSourceTransform> transform;
  if (FAILED(frame->QueryInterface(kIidWicSourceTransform, transform.PutVoid())) || !transform)
    return TransformResult::kUnavailable;
  UINT tw = static_cast<UINT>(wantW), th = static_cast<UINT>(wantH);
  // A codec that can only go below the wanted size would give a blurred
  // picture; the full decode resamples better.
  if (FAILED(transform->GetClosestSize(&tw, &th)) || tw < UINT(wantW) || th < UINT(wantH) || tw > w || th > h ||
      (tw == w && th == h))
    return TransformResult::kUnavailable;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  if (FAILED(transform->GetClosestPixelFormat(&format))) return TransformResult::kUnavailable;
  int bytesPerPixel = 0;
  if (format == GUID_WICPixelFormat32bppBGRA || format == GUID_WICPixelFormat32bppBGR) bytesPerPixel = 4;
  else if (format == GUID_WICPixelFormat24bppBGR) bytesPerPixel = 3;
  else if (format == GUID_WICPixelFormat8bppGray) bytesPerPixel = 1;
  else return TransformResult::kUnavailable;
  // Scaled, so small: a packed copy costs little.
  const size_t stride = size_t(tw) * size_t(bytesPerPixel);
  std::vector<BYTE> packed(stride * th);
  if (WicFailed(transform->CopyPixels(nullptr, tw, th, &format, WICBitmapTransformRotate0, static_cast<UINT>(stride),
                                      static_cast<UINT>(packed.size()), packed.data()),
                "IWICBitmapSourceTransform::CopyPixels", why))
    return TransformResult::kFailed;
  if (!out.Allocate(static_cast<int>(tw), static_cast<int>(th))) return TransformResult::kFailed;
  for (int y = 0; y < out.height; ++y) {
    const BYTE* src = packed.data() + size_t(y) * stride;
    uint8_t* d = out.Row(y);
    for (int x = 0; x < out.width; ++x, src += bytesPerPixel, d += 4) {
      d[0] = src[0];
      d[1] = bytesPerPixel == 1 ? src[0] : src[1];
      d[2] = bytesPerPixel == 1 ? src[0] : src[2];
      d[3] = format == GUID_WICPixelFormat32bppBGRA ? src[3] : 255;
    }
  }
  return TransformResult::kDecoded;
}

bool DecodeWithWic(const std::wstring& path, PixelBuffer& out, std::string* why, const DecodeHint* hint) {
  // Some system decoders decode the whole picture as soon as the file is
  // opened, trusting its header: refuse what we would refuse anyway before
  // any of them sees it.
  const backlume::ClaimedSize claim = ClaimedSizeOf(path);
  if (backlume::ClaimExceedsLimits(claim)) {
    if (why) *why = "the header claims " + SizeText(claim.width, claim.height) + " pixels, more than we decode";
    return false;
  }
  // Balanced per call: the worker thread and the UI thread both load images,
  // and a thread already in another apartment simply keeps it.
  ComInit com;
  ComPtr<IWICImagingFactory> factory;
  if (!CreateWicFactory(factory, why)) return false;
  ComPtr<IWICBitmapDecoder> decoder;
  if (WicFailed(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                   WICDecodeMetadataCacheOnDemand, decoder.Put()),
                "CreateDecoderFromFilename", why))
    return false;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (WicFailed(decoder->GetFrame(0, frame.Put()), "GetFrame", why)) return false;
  // For formats whose header we do not read, the frame's size is the first
  // thing asked of it, before any pixel is decoded.
  UINT w = 0, h = 0;
  if (WicFailed(frame->GetSize(&w, &h), "GetSize", why)) return false;
  size_t bytes = 0;
  if (!PixelBuffer::CheckedByteSize(w, h, &bytes)) {
    if (why) *why = "the frame is " + SizeText(w, h) + " pixels, more than we decode";
    return false;
  }
  const int orientation = JpegOrientation(decoder.Get(), frame.Get(), path);
  int wantW = 0, wantH = 0;
  if (hint && hint->preview &&
      WantedStoredSize(hint, static_cast<int>(w), static_cast<int>(h), orientation, &wantW, &wantH) && wantW > 0 &&
      wantH > 0) {
    switch (DecodeWithSourceTransform(frame.Get(), w, h, wantW, wantH, out, why)) {
      case TransformResult::kDecoded:
        frame.Reset();
        decoder.Reset();
        if (backlume::ApplyExifOrientation(out, orientation)) return true;
        out.Clear();
        return false;
      case TransformResult::kFailed:
        out.Clear();
        return false;
      case TransformResult::kUnavailable:
        break;
    }
  }

  ComPtr<IWICFormatConverter> converter;
  if (WicFailed(factory->CreateFormatConverter(converter.Put()), "CreateFormatConverter", why)) return false;
  if (WicFailed(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                      0.0, WICBitmapPaletteTypeCustom),
                "IWICFormatConverter::Initialize", why))
    return false;
  if (!out.Allocate(static_cast<int>(w), static_cast<int>(h))) {
    if (why) *why = "no memory for " + SizeText(w, h) + " pixels";
    return false;
  }
  // In bands: the converter allocates a buffer of the source format for the
  // rectangle it is asked for, which for a whole photo would cost another
  // full copy of it.
  constexpr int kBandRows = 256;
  const int height = static_cast<int>(h);
  for (int y = 0; y < height; y += kBandRows) {
    const int rows = std::min(kBandRows, height - y);
    const WICRect band{0, y, static_cast<INT>(w), rows};
    if (WicFailed(converter->CopyPixels(&band, static_cast<UINT>(out.stride),
                                        static_cast<UINT>(out.stride * rows), out.Row(y)),
                  "CopyPixels", why)) {
      out.Clear();
      return false;
    }
  }
  // Drop the decoder's own copy of the picture before we make another.
  converter.Reset();
  frame.Reset();
  decoder.Reset();
  if (!backlume::ApplyExifOrientation(out, orientation)) {
    out.Clear();
    return false;
  }
  return true;
}

// Some writers store 32-bit pixels with an alpha byte that is always zero.
// A picture with no visible pixel at all cannot be what the user meant as a
// wallpaper: show it opaque.
void OpaqueIfAllTransparent(PixelBuffer& image) {
  const size_t n = image.ByteSize();
  uint8_t* p = image.pixels.data();
  for (size_t i = 3; i < n; i += 4)
    if (p[i] != 0) return;
  for (size_t i = 3; i < n; i += 4) p[i] = 255;
}

}  // namespace

bool DecodeImageFile(const std::string& path, PixelBuffer& out, std::string* why, const DecodeHint* hint,
                     int32_t* sourceWidth, int32_t* sourceHeight) {
  std::string reason;
  out.Clear();
  int32_t fullWidth = 0, fullHeight = 0;
  std::wstring wpath = ToWide(path);
  // Enough for the PCX and PNG headers and the blocks before a GIF's first image.
  std::vector<uint8_t> head(16384);
  DWORD got = 0;
  if (!ReadHead(wpath, head.data(), static_cast<DWORD>(head.size()), &got)) {
    if (why) *why = "cannot read the file (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  if (got == 0) {
    if (why) *why = "the file is empty";
    return false;
  }
  bool ok;
  if (backlume::GifLacksColourTable(head.data(), got) || backlume::PngHeaderCorrupt(head.data(), got)) {
    ok = false;
  } else if (backlume::LooksLikePcx(head.data(), got)) {
    ok = DecodeOwnCodec(path, true, out);
  } else if (HasTgaExtension(path) && backlume::LooksLikeTga(head.data(), got)) {
    ok = DecodeOwnCodec(path, false, out);
  } else if (backlume::LooksLikeJpeg(head.data(), got) && DecodeOwnJpeg(path, hint, out, &fullWidth, &fullHeight)) {
    ok = true;
  } else {
    ok = DecodeWithWic(wpath, out, &reason, hint);
  }
  if (!ok || out.Empty()) {
    out.Clear();
    if (why) *why = reason.empty() ? "not a picture we can decode" : reason;
    return false;
  }
  OpaqueIfAllTransparent(out);
  if (sourceWidth) *sourceWidth = fullWidth > 0 ? fullWidth : out.width;
  if (sourceHeight) *sourceHeight = fullHeight > 0 ? fullHeight : out.height;
  return true;
}

uint32_t ImageData::GetImageSize() const {
  return static_cast<uint32_t>(std::min<size_t>(pixels_.ByteSize(), 0xFFFFFFFFu));
}

uint32_t ImageData::GetSourceImageSize() const {
  const uint64_t bytes = uint64_t(SourceWidth()) * uint64_t(SourceHeight()) * 4u;
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
}

bool ImageData::Resize(int32_t width, int32_t height, int32_t /*filter*/) {
  if (pixels_.Empty()) return false;
  if (width == pixels_.width && height == pixels_.height) return true;
  PixelBuffer resized;
  if (!backlume::ResizeBgra(pixels_, width, height, resized)) return false;
  pixels_ = std::move(resized);
  bitmap_.Reset();
  return true;
}

void ImageData::DeleteObject() {
  bitmap_.Reset();
  pixels_.Clear();
  sourceWidth_ = sourceHeight_ = 0;
}

namespace {
BITMAPINFO TopDownInfo(const PixelBuffer& p) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = p.width;
  bi.bmiHeader.biHeight = -p.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}
}  // namespace

int ImageData::Stretch(HDC dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, int mode,
                       DWORD rop) const {
  if (pixels_.Empty() || !dc) return 0;
  BITMAPINFO bi = TopDownInfo(pixels_);
  int oldMode = SetStretchBltMode(dc, mode);
  if (mode == HALFTONE) SetBrushOrgEx(dc, 0, 0, nullptr);
  // StretchDIBits counts source rows from the bottom even for a top-down DIB.
  int lines = StretchDIBits(dc, dx, dy, dw, dh, sx, pixels_.height - sy - sh, sw, sh, pixels_.pixels.data(), &bi,
                            DIB_RGB_COLORS, rop);
  if (oldMode) SetStretchBltMode(dc, oldMode);
  return lines == static_cast<int>(GDI_ERROR) ? 0 : lines;
}

HBITMAP ImageData::GetBitmap() {
  if (bitmap_) return bitmap_.Get();
  if (pixels_.Empty()) return nullptr;
  BITMAPINFO bi = TopDownInfo(pixels_);
  void* bits = nullptr;
  UniqueBitmap bmp(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bmp || !bits) return nullptr;
  std::memcpy(bits, pixels_.pixels.data(), pixels_.ByteSize());
  bitmap_ = std::move(bmp);
  return bitmap_.Get();
}

int32_t ImageObject::Load(const std::string& path, const void*, void*, int32_t) {
  data_.DeleteObject();
  loadError_.clear();
  if (!DecodeImageFile(path, data_.MutablePixels(), &loadError_)) return -1;
  return 0;
}

int32_t ImageObject::LoadToCover(const std::string& path, const DecodeHint& hint) {
  data_.DeleteObject();
  loadError_.clear();
  int32_t width = 0, height = 0;
  if (!DecodeImageFile(path, data_.MutablePixels(), &loadError_, &hint, &width, &height)) return -1;
  data_.SetSourceSize(width, height);
  return 0;
}

int32_t ImageObject::GetCodecIdFromExtension(const std::string& extension, int32_t codecType) const {
  std::string ext = ToLowerAscii(extension);
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  if (codecType == kEncoderType && ext == "bmp") return kBmpCodec;
  return -1;
}

int32_t ImageObject::Save(const std::string& path, int32_t codecId, const SaveOptions* options) {
  if (codecId != kBmpCodec || data_.Empty()) return -1;
  const COLORREF background = options ? options->background : RGB(0, 0, 0);
  std::string file = backlume::EncodeBmp24(data_.Pixels(), background);
  if (file.empty()) return -2;
  if (!WriteFileAtomically(path, file)) return -3;
  return 0;
}

bool InstalledDecoderExtensions(std::vector<std::string>& extensions, std::string* why) {
  extensions.clear();
  ComInit com;
  ComPtr<IWICImagingFactory> factory;
  if (!CreateWicFactory(factory, why)) return false;
  ComPtr<IEnumUnknown> decoders;
  if (WicFailed(factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault, decoders.Put()),
                "CreateComponentEnumerator", why))
    return false;
  for (;;) {
    ComPtr<IUnknown> item;
    ULONG fetched = 0;
    if (decoders->Next(1, item.Put(), &fetched) != S_OK || fetched != 1) break;
    ComPtr<IWICBitmapCodecInfo> info;
    if (FAILED(item->QueryInterface(IID_IWICBitmapCodecInfo, info.PutVoid()))) continue;
    // Asked twice: first for the length, then for the text.
    UINT length = 0;
    if (FAILED(info->GetFileExtensions(0, nullptr, &length)) || length == 0 || length > 4096) continue;
    std::wstring text(length, L'\0');
    if (FAILED(info->GetFileExtensions(length, text.data(), &length))) continue;
    text.resize(wcsnlen(text.c_str(), text.size()));
    for (std::string& ext : SplitExtensionList(ToUtf8(text))) extensions.push_back(std::move(ext));
  }
  return true;
}
