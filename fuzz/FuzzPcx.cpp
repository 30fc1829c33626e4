#include <cstddef>
#include <cstdint>

#include "render/codecs/Codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Huge declared sizes only exercise the allocator and slow the fuzzer to
  // a crawl; the size limits have unit tests.
  if (size >= 12) {
    long w = long(data[8] | data[9] << 8) - long(data[4] | data[5] << 8) + 1;
    long h = long(data[10] | data[11] << 8) - long(data[6] | data[7] << 8) + 1;
    if (w > 0 && h > 0 && w * h > (1L << 22)) return 0;
  }
  backlume::PixelBuffer image;
  backlume::LooksLikePcx(data, size);
  if (backlume::DecodePcx(data, size, image)) {
    // The buffer must hold exactly the picture the decoder reports (ASan
    // already checks every write into it).
    if (image.pixels.size() != size_t(image.width) * size_t(image.height) * 4 ||
        image.stride != size_t(image.width) * 4) {
      __builtin_trap();
    }
  }
  return 0;
}
