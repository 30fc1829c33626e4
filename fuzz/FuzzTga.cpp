#include <cstddef>
#include <cstdint>

#include "render/codecs/Codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Huge declared sizes only exercise the allocator and slow the fuzzer to
  // a crawl; the size limits have unit tests.
  if (size >= 18 && size_t(data[12] | data[13] << 8) * size_t(data[14] | data[15] << 8) > (1u << 22)) return 0;
  backlume::PixelBuffer image;
  backlume::LooksLikeTga(data, size);
  if (backlume::DecodeTga(data, size, image)) {
    // The buffer must hold exactly the picture the decoder reports (ASan
    // already checks every write into it).
    if (image.pixels.size() != size_t(image.width) * size_t(image.height) * 4 ||
        image.stride != size_t(image.width) * 4) {
      __builtin_trap();
    }
  }
  return 0;
}
