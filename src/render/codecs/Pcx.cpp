// PCX reader: every planes x bits layout that was in common use. The header
// is trusted only after checking; bytes-per-line and the window come from it
// and decide every buffer size.

#include <cstring>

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

}  // namespace

bool LooksLikePcx(const uint8_t* data, size_t size) {
  PcxHeader h;
  return ReadHeader(data, size, h);
}

bool DecodePcx(const uint8_t* data, size_t size, PixelBuffer& out) {
  out.Clear();
  PcxHeader h;
  if (!ReadHeader(data, size, h)) return false;

  // Some writers put a bytes-per-line too small for the width; the row data
  // is then laid out with the minimal even stride.
  const size_t needed = (size_t(h.width) * h.bits + 7) / 8;
  size_t bpl = h.bytesPerLine;
  if (bpl < needed) bpl = needed + (needed & 1);
  const size_t lineBytes = bpl * h.planes;

  const uint8_t* end = data + size;
  uint8_t palette[256][4];
  const int indexBits = h.bits * (h.bits == 8 ? 1 : h.planes);
  const bool indexed = !(h.bits == 8 && h.planes >= 3);
  if (indexed && indexBits == 8) {
    if (size >= kHeaderSize + kVgaPaletteSize && end[-int(kVgaPaletteSize)] == 0x0C) {
      const uint8_t* src = end - kVgaPaletteSize + 1;
      for (int i = 0; i < 256; ++i, src += 3) {
        palette[i][0] = src[2];
        palette[i][1] = src[1];
        palette[i][2] = src[0];
        palette[i][3] = 255;
      }
      end -= kVgaPaletteSize;
    } else {
      // Old 8-bit files without the trailing palette are greyscale.
      for (int i = 0; i < 256; ++i) {
        palette[i][0] = palette[i][1] = palette[i][2] = uint8_t(i);
        palette[i][3] = 255;
      }
    }
  } else if (indexed && indexBits == 1 && std::memcmp(data + 16, data + 19, 3) == 0) {
    // Monochrome with no usable palette (both entries alike, often zero):
    // black and white. Writers that fill in two colours get them.
    for (int i = 0; i < 2; ++i) {
      palette[i][0] = palette[i][1] = palette[i][2] = i ? 255 : 0;
      palette[i][3] = 255;
    }
  } else if (indexed && indexBits == 1) {
    for (int i = 0; i < 2; ++i) {
      const uint8_t* rgb = data + 16 + i * 3;
      palette[i][0] = rgb[2];
      palette[i][1] = rgb[1];
      palette[i][2] = rgb[0];
      palette[i][3] = 255;
    }
  } else if (indexed) {
    const uint8_t* ega = data + 16;
    bool blank = true;
    for (int i = 0; i < 48; ++i) blank = blank && ega[i] == 0;
    // Version 3 means "no palette information": use the standard one.
    const bool useDefault = blank || h.version == 3;
    for (int i = 0; i < 16; ++i) {
      const uint8_t* rgb = useDefault ? kDefaultEga[i] : ega + i * 3;
      palette[i][0] = rgb[2];
      palette[i][1] = rgb[1];
      palette[i][2] = rgb[0];
      palette[i][3] = 255;
    }
  }

  // Refuse before allocating when the data cannot fill even one scan line
  // (a run of at most 63 bytes costs two).
  const size_t rest = size_t(end - data) - kHeaderSize;
  if ((h.encoding == 1 ? rest / 2 * 63 : rest) < lineBytes) return false;
  if (!out.Allocate(h.width, h.height)) return false;
  std::vector<uint8_t> line;
  try {
    line.resize(lineBytes);
  } catch (...) {
    out.Clear();
    return false;
  }

  LineSource source(data + kHeaderSize, end, h.encoding == 1);
  int rows = 0;
  for (; rows < h.height; ++rows) {
    if (!source.Next(line.data(), lineBytes)) break;
    uint8_t* dst = out.Row(rows);
    const uint8_t* l = line.data();
    if (!indexed) {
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
  if (rows == 0) {
    out.Clear();
    return false;
  }

  if (!indexed && h.planes == 4) {
    // A fourth plane that is all zero is padding, not alpha.
    bool anyAlpha = false;
    for (size_t i = 3; i < out.pixels.size() && !anyAlpha; i += 4) anyAlpha = out.pixels[i] != 0;
    if (!anyAlpha) {
      for (size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
    }
  }
  return true;
}

}  // namespace backlume
