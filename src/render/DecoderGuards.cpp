#include "render/DecoderGuards.h"

#include <algorithm>
#include <cstring>

#include "render/codecs/PixelBuffer.h"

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

namespace backlume {

namespace {

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }
uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// A fixed-size read; false unless every byte arrived.
template <size_t N>
bool ReadExact(const ReadAtFn& readAt, uint64_t offset, uint8_t (&buf)[N]) {
  return readAt(offset, buf, N) == N;
}

ClaimedSize Known(uint64_t w, uint64_t h) { return ClaimedSize{true, w, h}; }

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A PNG starting at `base` (a whole file, or the picture inside an icon).
ClaimedSize PngSize(const ReadAtFn& readAt, uint64_t base) {
  uint8_t h[24];
  if (!ReadExact(readAt, base, h) || std::memcmp(h + 12, "IHDR", 4) != 0) return {};
  return Known(Be32(h + 16), Be32(h + 20));
}

// BITMAPCOREHEADER or BITMAPINFOHEADER and its successors at `offset`.
// Heights may be negative (top-down rows); a negative width is no picture,
// and read as unsigned it is refused by its size.
ClaimedSize DibSize(const ReadAtFn& readAt, uint64_t offset, bool doubleHeight) {
  uint8_t h[12];
  if (!ReadExact(readAt, offset, h)) return {};
  const uint32_t headerSize = Le32(h);
  uint64_t width, height;
  if (headerSize == 12) {
    width = Le16(h + 4);
    height = Le16(h + 6);
  } else if (headerSize >= 16) {
    width = Le32(h + 4);
    const int64_t signedHeight = static_cast<int32_t>(Le32(h + 8));
    height = static_cast<uint64_t>(signedHeight < 0 ? -signedHeight : signedHeight);
  } else {
    return {};
  }
  // An icon's bitmap counts its AND mask in the height.
  if (doubleHeight) height /= 2;
  return Known(width, height);
}

ClaimedSize GifSize(const ReadAtFn& readAt) {
  uint8_t screen[13];
  if (!ReadExact(readAt, 0, screen)) return {};
  uint64_t width = Le16(screen + 6), height = Le16(screen + 8);
  uint64_t pos = 13;
  if (screen[10] & 0x80) pos += 3u << ((screen[10] & 7) + 1);
  // Extension blocks before the first image are walked one sub-block at a
  // time; a file that hides its first image behind more than this keeps
  // the screen's size as its claim.
  for (int steps = 0; steps < 100000; ++steps) {
    uint8_t block[10];
    const size_t got = readAt(pos, block, sizeof block);
    if (got < 2) break;
    if (block[0] == 0x2C) {
      if (got < sizeof block) break;
      width = std::max<uint64_t>(width, Le16(block + 5));
      height = std::max<uint64_t>(height, Le16(block + 7));
      break;
    }
    if (block[0] != 0x21) break;
    pos += 2;
    for (;;) {
      uint8_t len[1];
      if (!ReadExact(readAt, pos, len) || ++steps >= 100000) return Known(width, height);
      pos += 1 + uint64_t(len[0]);
      if (len[0] == 0) break;
    }
  }
  return Known(width, height);
}

ClaimedSize TiffSize(const ReadAtFn& readAt, bool little) {
  auto u16 = [little](const uint8_t* p) { return little ? Le16(p) : Be16(p); };
  auto u32 = [little](const uint8_t* p) { return little ? Le32(p) : Be32(p); };
  uint8_t head[8];
  if (!ReadExact(readAt, 0, head)) return {};
  const uint64_t ifd = u32(head + 4);
  uint8_t countBytes[2];
  if (!ReadExact(readAt, ifd, countBytes)) return {};
  const uint32_t count = u16(countBytes);
  bool haveW = false, haveH = false;
  uint64_t width = 0, height = 0;
  for (uint32_t i = 0; i < count && !(haveW && haveH); ++i) {
    uint8_t e[12];
    if (!ReadExact(readAt, ifd + 2 + uint64_t(i) * 12, e)) return {};
    const uint32_t tag = u16(e), type = u16(e + 2);
    if (tag != 256 && tag != 257) continue;
    uint64_t value;
    if (type == 3)
      value = u16(e + 8);  // a SHORT sits at the start of the value field
    else if (type == 4)
      value = u32(e + 8);
    else
      return {};
    if (tag == 256) {
      width = value;
      haveW = true;
    } else {
      height = value;
      haveH = true;
    }
  }
  return haveW && haveH ? Known(width, height) : ClaimedSize{};
}

// The frame header (SOFn) found by walking the segments before it. Our own
// decoder reads most JPEGs; the ones it hands on (progressive, arithmetic,
// 12-bit, CMYK, damaged) reach a system decoder that may set up the whole
// picture's memory as soon as the file is opened.
ClaimedSize JpegSize(const ReadAtFn& readAt) {
  uint64_t pos = 2;
  for (int segments = 0; segments < 10000; ++segments) {
    uint8_t m[2];
    if (!ReadExact(readAt, pos, m) || m[0] != 0xFF) return {};
    const uint8_t marker = m[1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // no length follows
      pos += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return {};  // scan or end before any frame header
    uint8_t seg[7];
    if (!ReadExact(readAt, pos + 2, seg)) return {};
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) return Known(Be16(seg + 5), Be16(seg + 3));
    const uint32_t length = Be16(seg);
    if (length < 2) return {};
    pos += 2 + length;
  }
  return {};
}

ClaimedSize IconSize(const ReadAtFn& readAt) {
  uint8_t dir[6 + 16];
  if (!ReadExact(readAt, 0, dir)) return {};
  const uint32_t count = Le16(dir + 4);
  const uint64_t offset = Le32(dir + 6 + 12);
  if (count == 0 || offset < 6 + 16 * uint64_t(count)) return {};
  uint8_t sig[8];
  if (!ReadExact(readAt, offset, sig)) return {};
  if (std::memcmp(sig, kPngSignature, 8) == 0) return PngSize(readAt, offset);
  return DibSize(readAt, offset, true);
}

}  // namespace

ClaimedSize ReadClaimedSize(const ReadAtFn& readAt) {
  uint8_t h[8] = {};
  const size_t got = readAt(0, h, sizeof h);
  if (got < 4) return {};
  if (got == 8 && std::memcmp(h, kPngSignature, 8) == 0) return PngSize(readAt, 0);
  if (got >= 6 && (std::memcmp(h, "GIF87a", 6) == 0 || std::memcmp(h, "GIF89a", 6) == 0)) return GifSize(readAt);
  if (h[0] == 'B' && h[1] == 'M') return DibSize(readAt, 14, false);
  if (std::memcmp(h, "II*\0", 4) == 0) return TiffSize(readAt, true);
  if (std::memcmp(h, "MM\0*", 4) == 0) return TiffSize(readAt, false);
  if (std::memcmp(h, "DDS ", 4) == 0) {
    uint8_t d[20];
    if (!ReadExact(readAt, 0, d)) return {};
    return Known(Le32(d + 16), Le32(d + 12));
  }
  if (h[0] == 0 && h[1] == 0 && (h[2] == 1 || h[2] == 2) && h[3] == 0) return IconSize(readAt);
  if (h[0] == 0xFF && h[1] == 0xD8) return JpegSize(readAt);
  return {};
}

bool ClaimExceedsLimits(const ClaimedSize& claim) {
  if (!claim.known) return false;
  size_t bytes = 0;
  return claim.width > uint64_t(kMaxImageSide) || claim.height > uint64_t(kMaxImageSide) ||
         !PixelBuffer::CheckedByteSize(static_cast<long long>(claim.width), static_cast<long long>(claim.height),
                                       &bytes);
}

}  // namespace backlume
