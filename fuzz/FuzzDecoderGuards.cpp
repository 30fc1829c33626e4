// The guards read the first bytes of any file the user lists; the size
// reader follows offsets the file itself gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/DecoderGuards.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  backlume::GifLacksColourTable(data, size);
  backlume::PngHeaderCorrupt(data, size);
  const backlume::ClaimedSize claim =
      backlume::ReadClaimedSize([data, size](uint64_t offset, uint8_t* out, size_t n) -> size_t {
        if (offset >= size) return 0;
        const size_t got = std::min<size_t>(n, size - static_cast<size_t>(offset));
        std::memcpy(out, data + offset, got);
        return got;
      });
  backlume::ClaimExceedsLimits(claim);
  return 0;
}
