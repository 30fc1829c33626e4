#pragma once
// A decoded picture as the image layer passes it around: 32-bit BGRA, rows
// top-down, no padding between rows. Alpha is straight (not premultiplied);
// opaque formats set it to 255.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace backlume {

// Decoders refuse anything larger: 32767 on a side and 1 GiB of pixels keep
// every size computation well inside size_t and int on both targets.
constexpr int kMaxImageSide = 32767;
constexpr size_t kMaxImageBytes = size_t(1) << 30;

struct PixelBuffer {
  int width = 0;
  int height = 0;
  size_t stride = 0;  // width * 4
  std::vector<uint8_t> pixels;

  uint8_t* Row(int y) { return pixels.data() + size_t(y) * stride; }
  const uint8_t* Row(int y) const { return pixels.data() + size_t(y) * stride; }
  size_t ByteSize() const { return pixels.size(); }
  bool Empty() const { return width <= 0 || height <= 0 || pixels.empty(); }

  void Clear() {
    width = height = 0;
    stride = 0;
    std::vector<uint8_t>().swap(pixels);
  }

  // Sizes the buffer for w x h, zero-filled. Fails (and leaves the buffer
  // empty) when a side is not positive, exceeds kMaxImageSide, the byte size
  // exceeds kMaxImageBytes, or the allocation itself fails.
  bool Allocate(int w, int h) {
    Clear();
    size_t bytes = 0;
    if (!CheckedByteSize(w, h, &bytes)) return false;
    try {
      pixels.assign(bytes, 0);
    } catch (...) {
      return false;
    }
    width = w;
    height = h;
    stride = size_t(w) * 4;
    return true;
  }

  // width * height * 4 with the limits above; false when out of range.
  static bool CheckedByteSize(long long w, long long h, size_t* bytes) {
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide) return false;
    unsigned long long n = (unsigned long long)w * (unsigned long long)h * 4ull;
    if (n > kMaxImageBytes) return false;
    *bytes = size_t(n);
    return true;
  }
};

}  // namespace backlume
