/*
 * Turns decoded pixels upright and reads the EXIF orientation that says how. JpegExifOrientation
 * walks a JPEG's header segments to the APP1 "Exif" block and hands its TIFF body to
 * OrientationFromTiff, which reads tag 0x0112 from the first IFD. Any malformed or missing piece
 * yields 1. ApplyExifOrientation copies each pixel through Destination into a new buffer, with
 * width and height swapped for 5..8.
 */
#include "render/Orientation.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace backlume {

namespace {

// Where the source pixel (x, y) lands in the upright picture of size dw x dh.
inline void Destination(int orientation, int x, int y, int w, int h, int* dx, int* dy) {
  switch (orientation) {
    case 2: *dx = w - 1 - x; *dy = y; break;            // mirrored
    case 3: *dx = w - 1 - x; *dy = h - 1 - y; break;    // upside down
    case 4: *dx = x; *dy = h - 1 - y; break;            // mirrored vertically
    case 5: *dx = y; *dy = x; break;                    // transposed
    // Example: a 4 x 2 source gives a 2 x 4 result, and source (0, 0) lands at (1, 0), the
    // top-right corner.
    case 6: *dx = h - 1 - y; *dy = x; break;            // held rotated left: turn 90 clockwise
    case 7: *dx = h - 1 - y; *dy = w - 1 - x; break;    // transversed
    case 8: *dx = y; *dy = w - 1 - x; break;            // turn 90 counter-clockwise
    default: *dx = x; *dy = y; break;
  }
}

}  // namespace

bool ApplyExifOrientation(PixelBuffer& image, int orientation) {
  // Nothing to do counts as success; only a failed allocation reports false.
  if (orientation < 2 || orientation > 8 || image.Empty()) return true;
  const bool swap = orientation >= 5;
  const int w = image.width, h = image.height;
  PixelBuffer out;
  if (!out.Allocate(swap ? h : w, swap ? w : h)) return false;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = image.Row(y);
    for (int x = 0; x < w; ++x) {
      int dx, dy;
      Destination(orientation, x, y, w, h, &dx, &dy);
      std::memcpy(out.Row(dy) + size_t(dx) * 4, src + size_t(x) * 4, 4);
    }
  }
  // The source is replaced only after every pixel is copied, so a failed allocation leaves it
  // untouched.
  image = std::move(out);
  return true;
}

}  // namespace backlume

namespace backlume {

namespace {

uint16_t Read16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}
uint32_t Read32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// IFD0 of a TIFF structure (the EXIF payload after "Exif\0\0").
int OrientationFromTiff(const uint8_t* tiff, size_t size) {
  if (size < 8) return 1;
  bool big;
  if (tiff[0] == 'I' && tiff[1] == 'I') big = false;
  else if (tiff[0] == 'M' && tiff[1] == 'M') big = true;
  else return 1;
  if (Read16(tiff + 2, big) != 42) return 1;
  const uint32_t ifd = Read32(tiff + 4, big);
  // Testing ifd > size first keeps size - ifd from wrapping around.
  if (ifd > size || size - ifd < 2) return 1;
  const uint16_t count = Read16(tiff + ifd, big);
  for (uint32_t i = 0; i < count; ++i) {
    // Entries are 12 bytes each after the 2-byte count; each one is bounds-checked before it is
    // read.
    const size_t at = size_t(ifd) + 2 + size_t(i) * 12;
    if (at > size || size - at < 12) return 1;
    const uint8_t* e = tiff + at;
    if (Read16(e, big) != 0x0112) continue;
    // The value must be a SHORT with at least one item; it sits inline at offset 8 of the entry.
    if (Read16(e + 2, big) != 3 || Read32(e + 4, big) < 1) return 1;  // SHORT
    const int v = Read16(e + 8, big);
    return v >= 1 && v <= 8 ? v : 1;
  }
  return 1;
}

}  // namespace

int JpegExifOrientation(const uint8_t* data, size_t size) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
  size_t pos = 2;
  while (pos + 4 <= size) {
    if (data[pos] != 0xFF) return 1;
    const uint8_t marker = data[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;  // scan or end: no more headers
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      pos += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker, hence bodySize = length - 2 and the
    // step of 2 + length below.
    const size_t length = size_t(data[pos + 2]) << 8 | data[pos + 3];
    if (length < 2) return 1;
    const size_t body = pos + 4, bodySize = length - 2;
    if (marker == 0xE1 && bodySize >= 6 && body + 6 <= size && std::memcmp(data + body, "Exif\0\0", 6) == 0) {
      // A truncated file still yields the part of the segment that is present; both checks above
      // keep available at 6 or more.
      const size_t available = std::min(bodySize, size - body);
      return OrientationFromTiff(data + body + 6, available - 6);
    }
    pos += 2 + length;
  }
  return 1;
}

}  // namespace backlume
