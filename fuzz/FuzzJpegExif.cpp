// The EXIF orientation reader gets the first bytes of any file named .jpg.
#include <cstddef>
#include <cstdint>

#include "render/Orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int v = backlume::JpegExifOrientation(data, size);
  if (v < 1 || v > 8) __builtin_trap();
  return 0;
}
