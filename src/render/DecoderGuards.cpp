#include "render/DecoderGuards.h"

#include <cstring>

namespace backlume {

bool GifLacksColourTable(const uint8_t* data, size_t size) {
  if (size < 13 || (std::memcmp(data, "GIF87a", 6) != 0 && std::memcmp(data, "GIF89a", 6) != 0)) return false;
  const uint8_t screenFlags = data[10];
  if (screenFlags & 0x80) return false;  // global colour table
  size_t pos = 13;
  while (pos < size) {
    const uint8_t block = data[pos];
    if (block == 0x2C) {  // image descriptor: 9 bytes after the separator
      if (size - pos < 10) return false;
      return (data[pos + 9] & 0x80) == 0;
    }
    if (block != 0x21 || size - pos < 2) return false;  // trailer or junk: let the decoder judge
    pos += 2;  // introducer and label, then data sub-blocks up to a zero length
    while (pos < size && data[pos] != 0) pos += size_t(data[pos]) + 1;
    ++pos;
  }
  return false;
}

}  // namespace backlume

namespace backlume {

namespace {
uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
}  // namespace

bool PngHeaderCorrupt(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return false;
  // Signature, length 13, "IHDR", 13 bytes of data, CRC over type and data.
  if (size < 8 + 4 + 4 + 13 + 4) return true;
  if (Be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return true;
  return Crc32(data + 12, 4 + 13) != Be32(data + 12 + 4 + 13);
}

}  // namespace backlume
