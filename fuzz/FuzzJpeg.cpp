#include <cstddef>
#include <cstdint>

#include "render/codecs/Codecs.h"

namespace {

// A decoded picture fills its buffer exactly and is opaque; anything else
// leaves the buffer empty.
void Check(backlume::JpegStatus st, const backlume::PixelBuffer& image, int width, int height) {
  if (st == backlume::JpegStatus::kDecoded) {
    if (image.Empty() || image.pixels.size() != size_t(image.width) * size_t(image.height) * 4) __builtin_trap();
    if (image.width != width || image.height != height) __builtin_trap();
    for (size_t i = 3; i < image.pixels.size(); i += 4)
      if (image.pixels[i] != 255) __builtin_trap();
  } else if (!image.Empty()) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int width = 0, height = 0;
  const bool sized = backlume::ReadJpegSize(data, size, &width, &height);
  backlume::PixelBuffer image;
  const backlume::JpegStatus st = backlume::DecodeJpeg(data, size, image);
  if (st == backlume::JpegStatus::kDecoded && !sized) __builtin_trap();
  Check(st, image, width, height);
  // A scaled decode too, at a scale the input picks, so that the reduced
  // transforms and their upsampling see the same damage.
  const int scale = 2 << (size % 3);
  const backlume::JpegStatus scaledSt = backlume::DecodeJpegScaled(data, size, scale, image);
  Check(scaledSt, image, (width + scale - 1) / scale, (height + scale - 1) / scale);
  return 0;
}
