// The guards read the first bytes of any file the user lists.
#include <cstddef>
#include <cstdint>

#include "render/DecoderGuards.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  backlume::GifLacksColourTable(data, size);
  backlume::PngHeaderCorrupt(data, size);
  return 0;
}
