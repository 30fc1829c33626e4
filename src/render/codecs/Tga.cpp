// TGA reader. Every size is checked before it is used and every read is
// bounds-checked against the input, since wallpaper folders hold whatever
// users download.

#include <cstring>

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

  const int w = h.width, ht = h.height;
  size_t pos = 18 + size_t(h.idLength);
  if (pos > size) return false;

  // A colour map may be present (and must be skipped) even for true-colour
  // images.
  const int base = BaseType(h);
  std::vector<uint8_t> palette;  // BGRA, indexed by file index - cmapFirst
  bool paletteHasAlpha = false;
  if (h.colorMapType == 1) {
    const size_t entryBytes = (size_t(h.cmapEntryBits) + 7) / 8;
    const size_t mapBytes = entryBytes * h.cmapLength;
    if (mapBytes > size - pos) return false;
    if (base == 1) {
      palette.resize(size_t(h.cmapLength) * 4);
      const uint8_t* src = data + pos;
      for (size_t i = 0; i < h.cmapLength; ++i, src += entryBytes) {
        uint8_t* px = &palette[i * 4];
        switch (h.cmapEntryBits) {
          case 8: px[0] = px[1] = px[2] = src[0]; px[3] = 255; break;
          case 15: case 16: From555(ReadLe16(src), false, px); break;
          case 24: px[0] = src[0]; px[1] = src[1]; px[2] = src[2]; px[3] = 255; break;
          case 32: std::memcpy(px, src, 4); paletteHasAlpha = true; break;
        }
      }
    }
    pos += mapBytes;
  }

  // Alpha: the descriptor's attribute-bit count says there is some; a TGA 2.0
  // extension area may say the channel holds no alpha after all. 32-bit
  // colour-map entries carry their own.
  const int alphaBits = h.descriptor & 15;
  const int extAttr = ExtensionAttributes(data, size);
  bool useAlpha = false;
  if (base == 1) {
    useAlpha = paletteHasAlpha;
  } else if (h.pixelBits == 32 || (h.pixelBits == 16 && (base == 3 || alphaBits > 0))) {
    useAlpha = alphaBits > 0 || (h.pixelBits == 32 && extAttr < 0);
  }
  if (extAttr >= 0 && extAttr <= 2) useAlpha = false;

  const size_t bpp = (size_t(h.pixelBits) + 7) / 8;
  // Refuse before allocating when the data cannot fill even one row: a
  // 20-byte file must not cost a gigabyte.
  const size_t rest = size - pos;
  const size_t maxPixels = IsRle(h) ? rest / (1 + bpp) * 128 : rest / bpp;
  if (maxPixels < size_t(w)) return false;
  if (!out.Allocate(w, ht)) return false;

  const size_t total = size_t(w) * size_t(ht);
  const bool rightToLeft = (h.descriptor & 0x10) != 0;
  const bool topDown = (h.descriptor & 0x20) != 0;
  const uint8_t kOutOfMap[4] = {0, 0, 0, 0};

  auto convert = [&](const uint8_t* src, uint8_t* px) {
    switch (base) {
      case 1: {
        unsigned index = bpp == 1 ? src[0] : ReadLe16(src);
        // Indices outside the map (a map too small for the image) show as
        // transparent black rather than failing the whole picture.
        const uint8_t* entry = kOutOfMap;
        if (index >= h.cmapFirst && index - h.cmapFirst < h.cmapLength) {
          entry = &palette[size_t(index - h.cmapFirst) * 4];
        }
        std::memcpy(px, entry, 4);
        break;
      }
      case 2:
        if (bpp == 2) {
          From555(ReadLe16(src), useAlpha, px);
        } else {
          px[0] = src[0]; px[1] = src[1]; px[2] = src[2];
          px[3] = (bpp == 4 && useAlpha) ? src[3] : 255;
        }
        break;
      case 3:
        px[0] = px[1] = px[2] = src[0];
        px[3] = (bpp == 2 && useAlpha) ? src[1] : 255;
        break;
    }
  };
  auto place = [&](size_t i) -> uint8_t* {
    size_t fx = i % size_t(w), fy = i / size_t(w);
    size_t x = rightToLeft ? size_t(w) - 1 - fx : fx;
    size_t y = topDown ? fy : size_t(ht) - 1 - fy;
    return out.pixels.data() + y * out.stride + x * 4;
  };

  size_t done = 0;
  if (!IsRle(h)) {
    size_t avail = (size - pos) / bpp;
    size_t n = avail < total ? avail : total;
    const uint8_t* src = data + pos;
    for (; done < n; ++done, src += bpp) convert(src, place(done));
  } else {
    // Packets may run across scan lines; a packet running past the last
    // pixel is cut short.
    while (done < total && pos < size) {
      uint8_t head = data[pos++];
      size_t count = size_t(head & 0x7F) + 1;
      if (count > total - done) count = total - done;
      if (head & 0x80) {
        if (size - pos < bpp) break;
        uint8_t px[4];
        convert(data + pos, px);
        pos += bpp;
        for (size_t k = 0; k < count; ++k) std::memcpy(place(done++), px, 4);
      } else {
        size_t avail = (size - pos) / bpp;
        size_t n = count < avail ? count : avail;
        for (size_t k = 0; k < n; ++k, pos += bpp) convert(data + pos, place(done++));
        if (n < count) break;
      }
    }
  }

  // A truncated file still shows what arrived, but a header with next to no
  // pixels behind it is not a picture.
  if (done < size_t(w)) {
    out.Clear();
    return false;
  }

  // Writers that set alpha bits but leave the channel zero would give an
  // invisible picture; if no pixel that arrived has any alpha, they are all
  // opaque (pixels missing from a truncated file stay transparent).
  if (useAlpha) {
    bool anyAlpha = false;
    for (size_t i = 0; i < done && !anyAlpha; ++i) anyAlpha = place(i)[3] != 0;
    if (!anyAlpha) {
      for (size_t i = 0; i < done; ++i) place(i)[3] = 255;
    }
  }
  return true;
}

}  // namespace backlume
