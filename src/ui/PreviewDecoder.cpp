#include "ui/PreviewDecoder.h"

#include <wincodec.h>

#include <chrono>
#include <utility>
#include <vector>

#include "base/FileUtil.h"
#include "base/Utf.h"
#include "base/WinOwners.h"
#include "diag/Logger.h"
#include "render/DecoderGuards.h"
#include "render/ImageObject.h"
#include "render/Orientation.h"
#include "render/codecs/Codecs.h"
#include "ui/DialogMath.h"

using backlume::PixelBuffer;

namespace {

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

// As the image layer allows for its own decoders: the largest legal picture
// plus headers.
constexpr size_t kMaxJpegFile = backlume::kMaxImageBytes + (1u << 20);

// Longer than a keyboard's fastest repeat (30 per second), short enough
// not to be noticed after a click.
constexpr std::chrono::milliseconds kSettle(45);

bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// The preview size for a picture of w x h (as shown, after orientation);
// never a zero side, so that a sliver of a picture still resamples.
backlume::Size2 PreviewFor(int w, int h, int boxW, int boxH) {
  backlume::Size2 size = backlume::PreviewSize(w, h, boxW, boxH);
  if (size.width < 1) size.width = 1;
  if (size.height < 1) size.height = 1;
  return size;
}

bool ResampleTo(PixelBuffer& picture, int boxW, int boxH, PixelBuffer& out) {
  const backlume::Size2 size = PreviewFor(picture.width, picture.height, boxW, boxH);
  if (size.width == picture.width && size.height == picture.height) {
    out = std::move(picture);
    return true;
  }
  const bool ok = backlume::ResizeBgra(picture, size.width, size.height, out);
  picture.Clear();
  return ok;
}

// Our JPEG decoder at the largest DCT scale that still covers the preview.
// False when the decoder leaves the file to WIC.
bool DecodeJpegPreview(const std::string& path, int boxW, int boxH, PixelBuffer& out) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, kMaxJpegFile)) return false;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  int w = 0, h = 0;
  if (!backlume::ReadJpegSize(data, bytes.size(), &w, &h)) return false;
  const int orientation = backlume::JpegExifOrientation(data, bytes.size());
  const bool swap = SwapsSides(orientation);
  const backlume::Size2 shown = PreviewFor(swap ? h : w, swap ? w : h, boxW, boxH);
  const int scale = backlume::JpegScaleFor(w, h, swap ? shown.height : shown.width, swap ? shown.width : shown.height);
  PixelBuffer scaled;
  if (backlume::DecodeJpegScaled(data, bytes.size(), scale, scaled) != backlume::JpegStatus::kDecoded) return false;
  std::string().swap(bytes);
  if (!backlume::ApplyExifOrientation(scaled, orientation)) return false;
  return ResampleTo(scaled, boxW, boxH, out);
}

enum class TransformResult { kDecoded, kUnavailable, kFailed };

// Pixels as the codec copies them, widened to our BGRA.
void WidenToBgra(const std::vector<BYTE>& src, int bytesPerPixel, PixelBuffer& out) {
  for (int y = 0; y < out.height; ++y) {
    const BYTE* s = src.data() + size_t(y) * size_t(out.width) * size_t(bytesPerPixel);
    uint8_t* d = out.Row(y);
    for (int x = 0; x < out.width; ++x, s += bytesPerPixel, d += 4) {
      if (bytesPerPixel == 1) {
        d[0] = d[1] = d[2] = s[0];
      } else {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
      d[3] = 255;
    }
  }
}

// WIC's scaled decode, where the frame's codec offers it (Windows' JPEG
// codec does; Wine's codecs do not). kUnavailable sends the file on to the
// full decode.
TransformResult DecodeWithSourceTransform(const std::wstring& path, int orientation, int boxW, int boxH,
                                          PixelBuffer& out) {
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              factory.PutVoid())))
    return TransformResult::kUnavailable;
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                decoder.Put())))
    return TransformResult::kFailed;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.Put()))) return TransformResult::kFailed;
  ComPtr<WicSourceTransform> transform;
  if (FAILED(frame->QueryInterface(kIidWicSourceTransform, transform.PutVoid())) || !transform)
    return TransformResult::kUnavailable;
  UINT w = 0, h = 0;
  if (FAILED(frame->GetSize(&w, &h)) || w == 0 || h == 0) return TransformResult::kFailed;
  const bool swap = SwapsSides(orientation);
  const backlume::Size2 shown =
      PreviewFor(static_cast<int>(swap ? h : w), static_cast<int>(swap ? w : h), boxW, boxH);
  const UINT wantW = static_cast<UINT>(swap ? shown.height : shown.width);
  const UINT wantH = static_cast<UINT>(swap ? shown.width : shown.height);
  UINT tw = wantW, th = wantH;
  // A codec that can only go below the wanted size would give a blurred
  // preview; a full decode resamples better.
  if (FAILED(transform->GetClosestSize(&tw, &th)) || tw < wantW || th < wantH || tw > w || th > h)
    return TransformResult::kUnavailable;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  if (FAILED(transform->GetClosestPixelFormat(&format))) return TransformResult::kUnavailable;
  int bytesPerPixel = 0;
  if (format == GUID_WICPixelFormat32bppBGRA || format == GUID_WICPixelFormat32bppBGR) bytesPerPixel = 4;
  else if (format == GUID_WICPixelFormat24bppBGR) bytesPerPixel = 3;
  else if (format == GUID_WICPixelFormat8bppGray) bytesPerPixel = 1;
  else return TransformResult::kUnavailable;
  PixelBuffer scaled;
  if (!scaled.Allocate(static_cast<int>(tw), static_cast<int>(th))) return TransformResult::kFailed;
  if (bytesPerPixel == 4) {
    if (FAILED(transform->CopyPixels(nullptr, tw, th, &format, WICBitmapTransformRotate0,
                                     static_cast<UINT>(scaled.stride), static_cast<UINT>(scaled.ByteSize()),
                                     scaled.pixels.data())))
      return TransformResult::kFailed;
    if (format == GUID_WICPixelFormat32bppBGR)
      for (size_t i = 3; i < scaled.ByteSize(); i += 4) scaled.pixels[i] = 255;
  } else {
    // Scaled, so small: a packed copy costs little.
    const size_t stride = size_t(tw) * size_t(bytesPerPixel);
    std::vector<BYTE> packed(stride * th);
    if (FAILED(transform->CopyPixels(nullptr, tw, th, &format, WICBitmapTransformRotate0, static_cast<UINT>(stride),
                                     static_cast<UINT>(packed.size()), packed.data())))
      return TransformResult::kFailed;
    WidenToBgra(packed, bytesPerPixel, scaled);
  }
  transform.Reset();
  frame.Reset();
  decoder.Reset();
  if (!backlume::ApplyExifOrientation(scaled, orientation)) return TransformResult::kFailed;
  return ResampleTo(scaled, boxW, boxH, out) ? TransformResult::kDecoded : TransformResult::kFailed;
}

bool ReadHead(const std::wstring& path, std::vector<uint8_t>& head) {
  UniqueFile f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return false;
  DWORD got = 0;
  if (!ReadFile(f.Get(), head.data(), static_cast<DWORD>(head.size()), &got, nullptr)) return false;
  head.resize(got);
  return got > 0;
}

}  // namespace

bool DecodePreviewPicture(const std::string& path, int boxW, int boxH, PixelBuffer& out) {
  out.Clear();
  if (boxW <= 0 || boxH <= 0) return false;
  const std::wstring wpath = ToWide(path);
  // The EXIF block of a JPEG sits in its first 64 KB.
  std::vector<uint8_t> head(65536 + 4);
  if (!ReadHead(wpath, head)) return false;
  const uint8_t* data = head.data();
  const size_t size = head.size();
  if (backlume::LooksLikeJpeg(data, size) && DecodeJpegPreview(path, boxW, boxH, out)) return true;
  out.Clear();
  // The same files the image layer keeps away from WIC stay away from it here.
  const bool ownCodec = backlume::LooksLikePcx(data, size) || backlume::LooksLikeTga(data, size);
  if (!ownCodec && !backlume::GifLacksColourTable(data, size) && !backlume::PngHeaderCorrupt(data, size)) {
    const int orientation = backlume::LooksLikeJpeg(data, size) ? backlume::JpegExifOrientation(data, size) : 1;
    switch (DecodeWithSourceTransform(wpath, orientation, boxW, boxH, out)) {
      case TransformResult::kDecoded:
        return true;
      case TransformResult::kFailed:
        out.Clear();
        return false;
      case TransformResult::kUnavailable:
        break;
    }
  }
  PixelBuffer full;
  if (!DecodeImageFile(path, full)) return false;
  if (!ResampleTo(full, boxW, boxH, out)) {
    out.Clear();
    return false;
  }
  return true;
}

uint32_t PreviewDecoder::Request(const std::string& path, int boxW, int boxH, HWND window, UINT message) {
  std::lock_guard<std::mutex> hold(lock_);
  if (refused_) return 0;
  if (!thread_) {
    stopping_ = false;
    thread_.Reset(CreateThread(nullptr, 0, &PreviewDecoder::ThreadMain, this, CREATE_SUSPENDED, nullptr));
    if (!thread_) {
      BL_LOG(LOG_INFO, "CreateThread (preview) failed: error " + std::to_string(GetLastError()));
      return 0;
    }
    // The dialog's own thread always comes first; the preview can wait.
    SetThreadPriority(thread_.Get(), THREAD_PRIORITY_BELOW_NORMAL);
    ResumeThread(thread_.Get());
  }
  if (++latest_ == 0) latest_ = 1;  // 0 means "none"
  job_.id = latest_;
  job_.path = path;
  job_.boxW = boxW;
  job_.boxH = boxH;
  job_.window = window;
  job_.message = message;
  hasJob_ = true;
  doneId_ = 0;
  done_.Clear();
  donePath_.clear();
  wake_.notify_one();
  return latest_;
}

void PreviewDecoder::Cancel() {
  std::lock_guard<std::mutex> hold(lock_);
  if (++latest_ == 0) latest_ = 1;
  hasJob_ = false;
  doneId_ = 0;
  done_.Clear();
  donePath_.clear();
}

bool PreviewDecoder::Take(uint32_t id, PixelBuffer* out, std::string* path) {
  std::lock_guard<std::mutex> hold(lock_);
  if (id == 0 || id != latest_ || id != doneId_) return false;
  *out = std::move(done_);
  *path = std::move(donePath_);
  done_.Clear();
  donePath_.clear();
  doneId_ = 0;
  return true;
}

void PreviewDecoder::Stop() {
  UniqueHandle thread;
  {
    std::lock_guard<std::mutex> hold(lock_);
    refused_ = true;
    stopping_ = true;
    hasJob_ = false;
    thread = std::move(thread_);
    wake_.notify_all();
  }
  // Only posts go from that thread to this one, so this wait cannot
  // deadlock; it lasts at most the rest of one decode.
  if (thread) WaitForSingleObject(thread.Get(), INFINITE);
  std::lock_guard<std::mutex> hold(lock_);
  doneId_ = 0;
  done_.Clear();
  donePath_.clear();
  job_ = Job{};
}

void PreviewDecoder::Restart() {
  std::lock_guard<std::mutex> hold(lock_);
  refused_ = false;
}

bool PreviewDecoder::ThreadRunning() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<bool>(thread_);
}

DWORD WINAPI PreviewDecoder::ThreadMain(void* self) {
  static_cast<PreviewDecoder*>(self)->Run();
  return 0;
}

void PreviewDecoder::Run() {
  // Free-threaded: this thread runs no message loop that an apartment would need.
  ComInit com(COINIT_MULTITHREADED);
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return stopping_ || hasJob_; });
      // A held arrow key selects every 33 ms or so, far quicker than a
      // large picture decodes, and a decode cannot be interrupted: start
      // only once the selection has rested for a moment, so that the last
      // key does not find the thread busy with a picture already left.
      for (;;) {
        if (stopping_) return;
        const uint32_t seen = job_.id;
        if (!wake_.wait_for(hold, kSettle, [&] { return stopping_ || !hasJob_ || job_.id != seen; })) break;
        if (!hasJob_) break;  // cancelled
      }
      if (!hasJob_) continue;
      job = std::move(job_);
      hasJob_ = false;
    }
    PixelBuffer picture;
    const bool ok = DecodePreviewPicture(job.path, job.boxW, job.boxH, picture);
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (stopping_) return;
      // A newer selection made this one stale while it decoded.
      if (!ok || job.id != latest_) continue;
      done_ = std::move(picture);
      donePath_ = std::move(job.path);
      doneId_ = job.id;
    }
    // Fails harmlessly when the dialog has gone; the picture then waits here
    // until the next request or Stop frees it.
    PostMessageW(job.window, job.message, job.id, 0);
  }
}
