#include <cstddef>
#include <cstdint>

#include "render/codecs/Codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  backlume::PixelBuffer image;
  const backlume::JpegStatus st = backlume::DecodeJpeg(data, size, image);
  // A decoded picture fills its buffer exactly and is opaque; anything else
  // leaves the buffer empty.
  if (st == backlume::JpegStatus::kDecoded) {
    if (image.Empty() || image.pixels.size() != size_t(image.width) * size_t(image.height) * 4) __builtin_trap();
    for (size_t i = 3; i < image.pixels.size(); i += 4)
      if (image.pixels[i] != 255) __builtin_trap();
  } else if (!image.Empty()) {
    __builtin_trap();
  }
  return 0;
}
