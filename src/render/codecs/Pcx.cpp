// PCX reader: every planes x bits layout that was in common use. The header
// is trusted only after checking; bytes-per-line and the window come from it
// and decide every buffer size.

#include <cstring>
#include <vector>

#include "render/codecs/ByteReader.h"
#include "render/codecs/Codecs.h"

namespace backlume {
namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kVgaPaletteSize = 769;  // 0x0C marker + 256 RGB triplets

// The standard 16-colour EGA palette, for files that do not carry one.
const uint8_t kDefaultEga[16][3] = {
    {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
    {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
    {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};

struct PcxHeader {
  uint8_t version, encoding, bits, planes;
  int width, height;
  size_t bytesPerLine;
};

bool ReadHeader(const uint8_t* data, size_t size, PcxHeader& h) {
  if (!data || size < kHeaderSize || data[0] != 0x0A) return false;
  h.version = data[1];
  h.encoding = data[2];
  h.bits = data[3];
  h.planes = data[65];
  if (h.version != 0 && h.version != 2 && h.version != 3 && h.version != 4 && h.version != 5)
    return false;
  if (h.encoding > 1) return false;
  const int xMin = ReadLe16(data + 4), yMin = ReadLe16(data + 6);
  const int xMax = ReadLe16(data + 8), yMax = ReadLe16(data + 10);
  if (xMax < xMin || yMax < yMin) return false;
  h.width = xMax - xMin + 1;
  h.height = yMax - yMin + 1;
  h.bytesPerLine = ReadLe16(data + 66);
  if (h.bytesPerLine == 0) return false;
  switch (h.bits) {
    case 1: if (h.planes < 1 || h.planes > 4) return false; break;
    case 2: case 4: if (h.planes != 1) return false; break;
    case 8: if (h.planes != 1 && h.planes != 3 && h.planes != 4) return false; break;
    default: return false;
  }
  return true;
}

// Decompresses the pixel stream one scan line (all planes) at a time. Runs
// may cross scan lines, which some writers produce, so the state carries over.
class LineSource {
 public:
  LineSource(const uint8_t* p, const uint8_t* end, bool rle) : p_(p), end_(end), rle_(rle) {}

  // Fills `line` completely; false if the data ran out first.
  bool Next(uint8_t* line, size_t n) {
    size_t i = 0;
    while (i < n) {
      if (runLeft_) {
        size_t k = runLeft_ < n - i ? runLeft_ : n - i;
        std::memset(line + i, runValue_, k);
        runLeft_ -= k;
        i += k;
        continue;
      }
      if (p_ >= end_) return false;
      uint8_t c = *p_++;
      if (rle_ && (c & 0xC0) == 0xC0) {
        if (p_ >= end_) return false;
        runLeft_ = c & 0x3F;
        runValue_ = *p_++;
      } else {
        line[i++] = c;
      }
    }
    return true;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
  bool rle_;
  size_t runLeft_ = 0;
  uint8_t runValue_ = 0;
};

// How one scan line lies in the decompressed stream.
struct LineLayout {
  size_t bpl;        // bytes of one plane, padding included
  size_t lineBytes;  // all planes of one line
  bool indexed;      // false for three or four 8-bit planes (RGB, RGBA)
  int indexBits;     // bits of a palette index, over all planes
};

LineLayout LayoutOf(const PcxHeader& h) {
  LineLayout l;
  // Some writers put a bytes-per-line too small for the width; the row data
  // is then laid out with the minimal even stride.
  const size_t needed = (size_t(h.width) * h.bits + 7) / 8;
  l.bpl = h.bytesPerLine;
  if (l.bpl < needed) l.bpl = needed + (needed & 1);
  l.lineBytes = l.bpl * h.planes;
  l.indexBits = h.bits * (h.bits == 8 ? 1 : h.planes);
  l.indexed = !(h.bits == 8 && h.planes >= 3);
  return l;
}

using Palette = uint8_t[256][4];  // BGRA

inline void SetEntry(uint8_t* entry, const uint8_t* rgb) {
  entry[0] = rgb[2];
  entry[1] = rgb[1];
  entry[2] = rgb[0];
  entry[3] = 255;
}

inline void SetGrey(uint8_t* entry, uint8_t level) {
  entry[0] = entry[1] = entry[2] = level;
  entry[3] = 255;
}

// Fills the palette of an indexed picture. A 256-colour palette trails the
// pixel data; `end` is then moved back to where the pixels stop.
void ReadPalette(const uint8_t* data, size_t size, const PcxHeader& h, const LineLayout& layout,
                 const uint8_t*& end, Palette& palette) {
  if (!layout.indexed) return;
  if (layout.indexBits == 8) {
    if (size >= kHeaderSize + kVgaPaletteSize && end[-int(kVgaPaletteSize)] == 0x0C) {
      const uint8_t* src = end - kVgaPaletteSize + 1;
      for (int i = 0; i < 256; ++i, src += 3) SetEntry(palette[i], src);
      end -= kVgaPaletteSize;
    } else {
      // Old 8-bit files without the trailing palette are greyscale.
      for (int i = 0; i < 256; ++i) SetGrey(palette[i], uint8_t(i));
    }
  } else if (layout.indexBits == 1 && std::memcmp(data + 16, data + 19, 3) == 0) {
    // Monochrome with no usable palette (both entries alike, often zero):
    // black and white. Writers that fill in two colours get them.
    SetGrey(palette[0], 0);
    SetGrey(palette[1], 255);
  } else if (layout.indexBits == 1) {
    for (int i = 0; i < 2; ++i) SetEntry(palette[i], data + 16 + i * 3);
  } else {
    const uint8_t* ega = data + 16;
    bool blank = true;
    for (int i = 0; i < 48; ++i) blank = blank && ega[i] == 0;
    // Version 3 means "no palette information": use the standard one.
    const bool useDefault = blank || h.version == 3;
    for (int i = 0; i < 16; ++i) SetEntry(palette[i], useDefault ? kDefaultEga[i] : ega + i * 3);
  }
}

// One decompressed scan line (all planes) to `width` BGRA pixels.
void ExpandLine(const PcxHeader& h, const LineLayout& layout, const Palette& palette, const uint8_t* l,
                uint8_t* dst) {
  const size_t bpl = layout.bpl;
  if (!layout.indexed) {
    const uint8_t* a = h.planes == 4 ? l + 3 * bpl : nullptr;
    for (int x = 0; x < h.width; ++x, dst += 4) {
      dst[0] = l[2 * bpl + x];
      dst[1] = l[bpl + x];
      dst[2] = l[x];
      dst[3] = a ? a[x] : 255;
    }
  } else if (h.bits == 8) {
    for (int x = 0; x < h.width; ++x, dst += 4) std::memcpy(dst, palette[l[x]], 4);
  } else if (h.planes == 1) {
    const int perByte = 8 / h.bits;
    const unsigned mask = (1u << h.bits) - 1;
    for (int x = 0; x < h.width; ++x, dst += 4) {
      int shift = 8 - h.bits * (x % perByte + 1);
      std::memcpy(dst, palette[(l[x / perByte] >> shift) & mask], 4);
    }
  } else {
    for (int x = 0; x < h.width; ++x, dst += 4) {
      unsigned index = 0;
      for (int p = 0; p < h.planes; ++p) {
        index |= ((l[p * bpl + x / 8] >> (7 - x % 8)) & 1u) << p;
      }
      std::memcpy(dst, palette[index], 4);
    }
  }
}

// A fourth plane that is all zero is padding, not alpha.
void OpaqueWhenAlphaIsBlank(PixelBuffer& out) {
  for (size_t i = 3; i < out.pixels.size(); i += 4) {
    if (out.pixels[i] != 0) return;
  }
  for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
}

}  // namespace

bool LooksLikePcx(const uint8_t* data, size_t size) {
  PcxHeader h;
  return ReadHeader(data, size, h);
}

bool DecodePcx(const uint8_t* data, size_t size, PixelBuffer& out) {
  out.Clear();
  PcxHeader h;
  if (!ReadHeader(data, size, h)) return false;
  const LineLayout layout = LayoutOf(h);
  const uint8_t* end = data + size;
  Palette palette = {};
  ReadPalette(data, size, h, layout, end, palette);

  // Refuse before allocating when the data cannot fill even one scan line
  // (a run of at most 63 bytes costs two).
  const size_t rest = size_t(end - data) - kHeaderSize;
  if ((h.encoding == 1 ? rest / 2 * 63 : rest) < layout.lineBytes) return false;
  if (!out.Allocate(h.width, h.height)) return false;
  std::vector<uint8_t> line;
  try {
    line.resize(layout.lineBytes);
  } catch (...) {
    out.Clear();
    return false;
  }

  // A truncated file keeps the lines that arrived.
  LineSource source(data + kHeaderSize, end, h.encoding == 1);
  int rows = 0;
  for (; rows < h.height && source.Next(line.data(), layout.lineBytes); ++rows) {
    ExpandLine(h, layout, palette, line.data(), out.Row(rows));
  }
  if (rows == 0) {
    out.Clear();
    return false;
  }
  if (!layout.indexed && h.planes == 4) OpaqueWhenAlphaIsBlank(out);
  return true;
}

}  // namespace backlume
