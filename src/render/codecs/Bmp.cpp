// Wallpaper bitmap writer and the fit arithmetic of the wallpaper change.

#include "render/codecs/ByteReader.h"
#include "render/codecs/Codecs.h"

namespace backlume {

std::string EncodeBmp24(const PixelBuffer& src, uint32_t backgroundBgr) {
  if (src.Empty() || src.width > kMaxImageSide || src.height > kMaxImageSide ||
      src.stride != size_t(src.width) * 4 || src.pixels.size() < src.stride * size_t(src.height)) {
    return std::string();
  }
  const uint64_t rowBytes = (uint64_t(src.width) * 3 + 3) & ~uint64_t(3);
  const uint64_t imageBytes = rowBytes * uint64_t(src.height);
  const uint64_t fileBytes = 14 + 40 + imageBytes;
  // The header's size fields are 32-bit.
  if (fileBytes > 0x7FFFFFFFull) return std::string();

  std::string file;
  try {
    file.assign(size_t(fileBytes), '\0');
  } catch (...) {
    return std::string();
  }
  uint8_t* p = reinterpret_cast<uint8_t*>(&file[0]);
  p[0] = 'B';
  p[1] = 'M';
  WriteLe32(p + 2, uint32_t(fileBytes));
  WriteLe32(p + 10, 14 + 40);
  WriteLe32(p + 14, 40);
  WriteLe32(p + 18, uint32_t(src.width));
  WriteLe32(p + 22, uint32_t(src.height));  // positive: bottom-up
  WriteLe16(p + 26, 1);
  WriteLe16(p + 28, 24);
  WriteLe32(p + 30, 0);  // BI_RGB
  WriteLe32(p + 34, uint32_t(imageBytes));
  WriteLe32(p + 38, 2835);  // 72 dpi
  WriteLe32(p + 42, 2835);

  // COLORREF layout: red in the low byte.
  const unsigned bgR = backgroundBgr & 0xFF;
  const unsigned bgG = (backgroundBgr >> 8) & 0xFF;
  const unsigned bgB = (backgroundBgr >> 16) & 0xFF;
  uint8_t* rowOut = p + 54;
  for (int y = src.height - 1; y >= 0; --y, rowOut += rowBytes) {
    const uint8_t* in = src.Row(y);
    uint8_t* out = rowOut;
    for (int x = 0; x < src.width; ++x, in += 4, out += 3) {
      const unsigned a = in[3];
      if (a == 255) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      } else {
        const unsigned na = 255 - a;
        out[0] = uint8_t((in[0] * a + bgB * na + 127) / 255);
        out[1] = uint8_t((in[1] * a + bgG * na + 127) / 255);
        out[2] = uint8_t((in[2] * a + bgR * na + 127) / 255);
      }
    }
  }
  return file;
}

FitResult FitSize(int imageW, int imageH, int screenW, int screenH) {
  if (imageW <= 0 || imageH <= 0 || screenW <= 0 || screenH <= 0) return {0, 0};
  // Single precision on purpose: the wallpaper sizes users have always got
  // come from this arithmetic, truncation included.
  const float a = float(imageW) / float(imageH);
  const float s = float(screenW) / float(screenH);
  FitResult r;
  if (a >= s) {
    r.width = screenW;
    r.height = int(float(screenW) / a);
  } else {
    r.width = int(float(screenH) * a);
    r.height = screenH;
  }
  // An extreme aspect ratio would truncate one side to nothing.
  if (r.width < 1) r.width = 1;
  if (r.height < 1) r.height = 1;
  return r;
}

}  // namespace backlume
