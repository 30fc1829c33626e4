// TGA reader. Every size is checked before it is used and every read is
// bounds-checked against the input, since wallpaper folders hold whatever
// users download.

#include <cstring>
#include <vector>

#include "render/codecs/Codecs.h"
#include "render/codecs/ByteReader.h"

namespace backlume {
namespace {

struct TgaHeader {
  uint8_t idLength, colorMapType, imageType;
  uint16_t cmapFirst, cmapLength;
  uint8_t cmapEntryBits;
  uint16_t width, height;
  uint8_t pixelBits, descriptor;
};

bool ReadHeader(const uint8_t* data, size_t size, TgaHeader& h) {
  if (!data || size < 18) return false;
  h.idLength = data[0];
  h.colorMapType = data[1];
  h.imageType = data[2];
  h.cmapFirst = ReadLe16(data + 3);
  h.cmapLength = ReadLe16(data + 5);
  h.cmapEntryBits = data[7];
  h.width = ReadLe16(data + 12);
  h.height = ReadLe16(data + 14);
  h.pixelBits = data[16];
  h.descriptor = data[17];
  return true;
}

bool IsRle(const TgaHeader& h) { return h.imageType >= 9; }
int BaseType(const TgaHeader& h) { return h.imageType & 7; }

bool HeaderPlausible(const TgaHeader& h) {
  if (h.colorMapType > 1) return false;
  switch (h.imageType) {
    case 1: case 2: case 3: case 9: case 10: case 11: break;
    default: return false;
  }
  if (h.width == 0 || h.height == 0) return false;
  if (h.descriptor & 0xC0) {
    // Interleaving bits: obsolete, never written by anything we have seen.
    return false;
  }
  if (h.colorMapType == 1) {
    switch (h.cmapEntryBits) {
      case 8: case 15: case 16: case 24: case 32: break;
      default: return false;
    }
  }
  switch (BaseType(h)) {
    case 1:
      if (h.colorMapType != 1 || h.cmapLength == 0) return false;
      return h.pixelBits == 8 || h.pixelBits == 16;
    case 2:
      return h.pixelBits == 15 || h.pixelBits == 16 || h.pixelBits == 24 || h.pixelBits == 32;
    case 3:
      return h.pixelBits == 8 || h.pixelBits == 16;
  }
  return false;
}

inline uint8_t Expand5(unsigned v) { return uint8_t((v << 3) | (v >> 2)); }

// 5-5-5 little-endian word; bit 15 is the attribute (alpha) bit.
inline void From555(uint16_t v, bool useAttr, uint8_t* px) {
  px[0] = Expand5(v & 31);
  px[1] = Expand5((v >> 5) & 31);
  px[2] = Expand5((v >> 10) & 31);
  px[3] = useAttr ? ((v & 0x8000) ? 255 : 0) : 255;
}

// The extension area's attribute type, or -1 when the file has none.
int ExtensionAttributes(const uint8_t* data, size_t size) {
  static const char kSig[] = "TRUEVISION-XFILE.";
  if (size < 18 + 26) return -1;
  const uint8_t* footer = data + size - 26;
  if (std::memcmp(footer + 8, kSig, 18) != 0) return -1;
  uint32_t extOffset = ReadLe32(footer);
  if (extOffset < 18 || extOffset > size - 26 || size - 26 - extOffset < 495) return -1;
  if (ReadLe16(data + extOffset) < 495) return -1;
  return data[extOffset + 494];
}

// The colour map as BGRA entries, indexed by file index - cmapFirst.
struct ColorMap {
  std::vector<uint8_t> entries;
  bool hasAlpha = false;  // 32-bit entries carry their own alpha
};

// Steps `pos` over the colour map, which may be present (and must be skipped)
// even for true-colour images; keeps the entries when the image indexes them.
// False when the map runs past the end of the data.
bool ReadColorMap(const uint8_t* data, size_t size, const TgaHeader& h, size_t& pos, ColorMap& map) {
  if (h.colorMapType != 1) return true;
  const size_t entryBytes = (size_t(h.cmapEntryBits) + 7) / 8;
  const size_t mapBytes = entryBytes * h.cmapLength;
  if (mapBytes > size - pos) return false;
  if (BaseType(h) == 1) {
    map.entries.resize(size_t(h.cmapLength) * 4);
    const uint8_t* src = data + pos;
    for (size_t i = 0; i < h.cmapLength; ++i, src += entryBytes) {
      uint8_t* px = &map.entries[i * 4];
      switch (h.cmapEntryBits) {
        case 8: px[0] = px[1] = px[2] = src[0]; px[3] = 255; break;
        case 15: case 16: From555(ReadLe16(src), false, px); break;
        case 24: px[0] = src[0]; px[1] = src[1]; px[2] = src[2]; px[3] = 255; break;
        case 32: std::memcpy(px, src, 4); map.hasAlpha = true; break;
      }
    }
  }
  pos += mapBytes;
  return true;
}

// Whether the picture's alpha channel is honoured. The descriptor's
// attribute-bit count says there is some; a TGA 2.0 extension area may say
// the channel holds no alpha after all. A colour map's 32-bit entries carry
// their own.
bool UsesAlpha(const TgaHeader& h, const ColorMap& map, int extAttr) {
  const int base = BaseType(h);
  const int alphaBits = h.descriptor & 15;
  bool useAlpha = false;
  if (base == 1) {
    useAlpha = map.hasAlpha;
  } else if (h.pixelBits == 32 || (h.pixelBits == 16 && (base == 3 || alphaBits > 0))) {
    useAlpha = alphaBits > 0 || (h.pixelBits == 32 && extAttr < 0);
  }
  if (extAttr >= 0 && extAttr <= 2) useAlpha = false;
  return useAlpha;
}

// Turns one file pixel into BGRA.
class PixelConverter {
 public:
  PixelConverter(const TgaHeader& h, const ColorMap& map, bool useAlpha)
      : entries_(map.entries.data()), cmapFirst_(h.cmapFirst), cmapLength_(h.cmapLength), base_(BaseType(h)),
        bpp_((size_t(h.pixelBits) + 7) / 8), useAlpha_(useAlpha) {}

  size_t BytesPerPixel() const { return bpp_; }

  // Forced inline: clang otherwise calls it once per run packet, which made
  // run-heavy RLE pictures a fifth slower to decode.
  [[gnu::always_inline]] void Convert(const uint8_t* src, uint8_t* px) const {
    switch (base_) {
      case 1: {
        static const uint8_t kOutOfMap[4] = {0, 0, 0, 0};
        unsigned index = bpp_ == 1 ? src[0] : ReadLe16(src);
        // Indices outside the map (a map too small for the image) show as
        // transparent black rather than failing the whole picture.
        const uint8_t* entry = kOutOfMap;
        if (index >= cmapFirst_ && index - cmapFirst_ < cmapLength_) {
          entry = entries_ + size_t(index - cmapFirst_) * 4;
        }
        std::memcpy(px, entry, 4);
        break;
      }
      case 2:
        if (bpp_ == 2) {
          From555(ReadLe16(src), useAlpha_, px);
        } else {
          px[0] = src[0]; px[1] = src[1]; px[2] = src[2];
          px[3] = (bpp_ == 4 && useAlpha_) ? src[3] : 255;
        }
        break;
      case 3:
        px[0] = px[1] = px[2] = src[0];
        px[3] = (bpp_ == 2 && useAlpha_) ? src[1] : 255;
        break;
    }
  }

 private:
  const uint8_t* entries_;
  unsigned cmapFirst_;
  unsigned cmapLength_;
  int base_;
  size_t bpp_;
  bool useAlpha_;
};

// Where the i-th pixel in file order lands in the top-down output, whatever
// corner the file starts in. Plain values, passed by value: the pixel loops
// then keep them in registers, where a struct whose address they handed on
// would be read again after every byte they store.
class PixelPlacer {
 public:
  explicit PixelPlacer(const TgaHeader& h, PixelBuffer& out)
      : pixels_(out.pixels.data()), stride_(out.stride), width_(h.width), height_(h.height),
        rightToLeft_((h.descriptor & 0x10) != 0), topDown_((h.descriptor & 0x20) != 0) {}

  size_t Total() const { return width_ * height_; }

  uint8_t* Place(size_t i) const {
    size_t fx = i % width_, fy = i / width_;
    size_t x = rightToLeft_ ? width_ - 1 - fx : fx;
    size_t y = topDown_ ? fy : height_ - 1 - fy;
    return pixels_ + y * stride_ + x * 4;
  }

 private:
  uint8_t* pixels_;
  size_t stride_;
  size_t width_;
  size_t height_;
  bool rightToLeft_;
  bool topDown_;
};

// Both readers return how many pixels arrived; a truncated file stops early.
size_t ReadRawPixels(const uint8_t* data, size_t size, size_t pos, const PixelConverter& conv, PixelPlacer placer) {
  const size_t bpp = conv.BytesPerPixel();
  const size_t total = placer.Total();
  size_t avail = (size - pos) / bpp;
  size_t n = avail < total ? avail : total;
  const uint8_t* src = data + pos;
  size_t done = 0;
  for (; done < n; ++done, src += bpp) conv.Convert(src, placer.Place(done));
  return done;
}

// Packets may run across scan lines; a packet running past the last pixel is
// cut short.
size_t ReadRlePixels(const uint8_t* data, size_t size, size_t pos, const PixelConverter& conv, PixelPlacer placer) {
  const size_t bpp = conv.BytesPerPixel();
  const size_t total = placer.Total();
  size_t done = 0;
  while (done < total && pos < size) {
    uint8_t head = data[pos++];
    size_t count = size_t(head & 0x7F) + 1;
    if (count > total - done) count = total - done;
    if (head & 0x80) {
      if (size - pos < bpp) break;
      uint8_t px[4];
      conv.Convert(data + pos, px);
      pos += bpp;
      for (size_t k = 0; k < count; ++k) std::memcpy(placer.Place(done++), px, 4);
    } else {
      size_t avail = (size - pos) / bpp;
      size_t n = count < avail ? count : avail;
      for (size_t k = 0; k < n; ++k, pos += bpp) conv.Convert(data + pos, placer.Place(done++));
      if (n < count) break;
    }
  }
  return done;
}

// Writers that set alpha bits but leave the channel zero would give an
// invisible picture; if none of the `done` pixels that arrived has any alpha,
// they are all opaque (pixels missing from a truncated file stay transparent).
void OpaqueWhenAlphaIsBlank(PixelPlacer placer, size_t done) {
  for (size_t i = 0; i < done; ++i) {
    if (placer.Place(i)[3] != 0) return;
  }
  for (size_t i = 0; i < done; ++i) placer.Place(i)[3] = 255;
}

}  // namespace

bool LooksLikeTga(const uint8_t* data, size_t size) {
  TgaHeader h;
  if (!ReadHeader(data, size, h) || !HeaderPlausible(h)) return false;
  return true;
}

bool DecodeTga(const uint8_t* data, size_t size, PixelBuffer& out) {
  out.Clear();
  TgaHeader h;
  if (!ReadHeader(data, size, h) || !HeaderPlausible(h)) return false;
  size_t pos = 18 + size_t(h.idLength);
  if (pos > size) return false;
  ColorMap map;
  if (!ReadColorMap(data, size, h, pos, map)) return false;
  const bool useAlpha = UsesAlpha(h, map, ExtensionAttributes(data, size));

  // Refuse before allocating when the data cannot fill even one row: a
  // 20-byte file must not cost a gigabyte.
  const size_t bpp = (size_t(h.pixelBits) + 7) / 8;
  const size_t rest = size - pos;
  const size_t maxPixels = IsRle(h) ? rest / (1 + bpp) * 128 : rest / bpp;
  if (maxPixels < size_t(h.width)) return false;
  if (!out.Allocate(h.width, h.height)) return false;

  const PixelConverter conv(h, map, useAlpha);
  const PixelPlacer placer(h, out);
  const size_t done =
      IsRle(h) ? ReadRlePixels(data, size, pos, conv, placer) : ReadRawPixels(data, size, pos, conv, placer);
  // A truncated file still shows what arrived, but a header with next to no
  // pixels behind it is not a picture.
  if (done < size_t(h.width)) {
    out.Clear();
    return false;
  }
  if (useAlpha) OpaqueWhenAlphaIsBlank(placer, done);
  return true;
}

}  // namespace backlume
