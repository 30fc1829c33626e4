#include <cstddef>
#include <cstdint>

#include "render/codecs/Codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  backlume::PixelBuffer image;
  backlume::LooksLikePcx(data, size);
  if (backlume::DecodePcx(data, size, image)) {
    // Touch every pixel so a short buffer shows up under ASan.
    unsigned sum = 0;
    for (uint8_t b : image.pixels) sum += b;
    __asm__ volatile("" : : "r"(sum));
    if (image.pixels.size() != size_t(image.width) * image.height * 4) __builtin_trap();
  }
  return 0;
}
