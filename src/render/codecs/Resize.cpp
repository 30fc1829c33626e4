// Lanczos-3 resampler behind Resize (filter code 2).
//
// Separable: each source row is filtered horizontally into a small ring of
// float rows, and each output row is a weighted sum of the ring rows it
// needs, so the intermediate image is never held whole. For large
// reductions the source is first averaged over k x k blocks, k chosen so
// the Lanczos stage still reduces by at least 1.2; that cuts the work by
// about k^2 for the cost of one read of the source. Measured against a
// plain Lanczos-3 of the whole source, the difference stays near 50 dB PSNR
// on a noisy test picture (bench/BenchResize.cpp), far below what shows.
//
// Colour is filtered premultiplied by alpha so transparent pixels (which
// are often black) do not bleed into the edges of opaque ones.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "render/codecs/Codecs.h"
#include "render/codecs/Threading.h"

namespace backlume {
namespace {

typedef float V4 __attribute__((vector_size(16)));

constexpr double kPi = 3.14159265358979323846;
constexpr double kLobes = 3.0;
// 16-bit column sums hold up to 257 rows of 255.
constexpr int kMaxBox = 256;

double Lanczos3(double t) {
  t = std::fabs(t);
  if (t < 1e-9) return 1.0;
  if (t >= kLobes) return 0.0;
  const double pt = kPi * t;
  return kLobes * std::sin(pt) * std::sin(pt / kLobes) / (pt * pt);
}

// Filter taps for one axis: output i reads `count` inputs from start[i] on,
// with weights weights[i * maxTaps + n]. Lengths are in box-reduced pixels.
struct AxisWeights {
  std::vector<int> start;
  std::vector<int> count;
  std::vector<float> weights;
  int maxTaps = 0;
};

bool BuildAxis(int inLen, int outLen, double ratio, AxisWeights& ax) {
  // `ratio` is input pixels per output pixel (in reduced units).
  const double filterScale = std::max(ratio, 1.0);
  const double support = kLobes * filterScale;
  ax.maxTaps = int(std::ceil(support * 2)) + 2;
  try {
    ax.start.assign(size_t(outLen), 0);
    ax.count.assign(size_t(outLen), 0);
    ax.weights.assign(size_t(outLen) * size_t(ax.maxTaps), 0.f);
  } catch (...) {
    return false;
  }
  std::vector<double> w(size_t(ax.maxTaps));
  for (int i = 0; i < outLen; ++i) {
    const double centre = (i + 0.5) * ratio;
    int first = std::max(0, int(std::floor(centre - support + 0.5)));
    int last = std::min(inLen, int(std::floor(centre + support + 0.5)));  // exclusive
    if (last <= first) {
      first = std::min(std::max(0, int(centre)), inLen - 1);
      last = first + 1;
    }
    int n = std::min(last - first, ax.maxTaps);
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      w[size_t(j)] = Lanczos3((first + j + 0.5 - centre) / filterScale);
      sum += w[size_t(j)];
    }
    // Taps cut off by the image edge are dropped and the rest renormalised,
    // the same edge treatment common tools use, so edges match theirs.
    if (std::fabs(sum) < 1e-12) {
      w[0] = 1.0;
      n = 1;
      sum = 1.0;
    }
    ax.start[size_t(i)] = first;
    ax.count[size_t(i)] = n;
    float* dst = &ax.weights[size_t(i) * size_t(ax.maxTaps)];
    for (int j = 0; j < n; ++j) dst[j] = float(w[size_t(j)] / sum);
  }
  return true;
}

struct Plan {
  const PixelBuffer* src;
  int kx, ky;          // box factors
  int boxW, boxH;      // source size after the box stage
  AxisWeights horiz, vert;
  int outW, outH;
};

// Per-thread buffers, sized once.
struct Scratch {
  std::vector<V4> boxRow;
  std::vector<uint16_t> columnSums;  // one per source byte, summed over a block of rows
};

// Box-reduced row `r` as premultiplied floats on a 0..255 scale.
void BoxRow(const Plan& p, int r, Scratch& scratch) {
  const PixelBuffer& s = *p.src;
  V4* out = scratch.boxRow.data();
  const int y0 = r * p.ky;
  const int y1 = std::min(y0 + p.ky, s.height);
  if (p.kx == 1 && y1 - y0 == 1) {
    const uint8_t* row = s.Row(y0);
    for (int x = 0; x < p.boxW; ++x, row += 4) {
      V4 v = {float(row[0]), float(row[1]), float(row[2]), float(row[3])};
      const float a = v[3] * (1.f / 255.f);
      out[x] = v * (V4){a, a, a, 1.f};
    }
    return;
  }

  // Sum the block's rows column by column (this loop vectorises; 16-bit sums
  // since a block is at most kMaxBox rows), noting whether any pixel in them
  // is less than opaque.
  const size_t rowBytes = size_t(s.width) * 4;
  uint16_t* sums = scratch.columnSums.data();
  uint32_t opaque = 0xFFFFFFFFu;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* row = s.Row(y);
    if (y == y0) {
      for (size_t i = 0; i < rowBytes; ++i) sums[i] = row[i];
    } else {
      for (size_t i = 0; i < rowBytes; ++i) sums[i] = uint16_t(sums[i] + row[i]);
    }
    for (size_t i = 0; i < rowBytes; i += 4) {
      uint32_t word;
      std::memcpy(&word, row + i, 4);
      opaque &= word;
    }
  }
  const float rowsInv = 1.f / float(y1 - y0);
  if ((opaque >> 24) == 0xFF) {
    for (int x = 0; x < p.boxW; ++x) {
      const int x0 = x * p.kx;
      const int x1 = std::min(x0 + p.kx, s.width);
      const uint16_t* c = sums + size_t(x0) * 4;
      uint32_t b = 0, g = 0, rr = 0;
      for (int xx = x0; xx < x1; ++xx, c += 4) {
        b += c[0];
        g += c[1];
        rr += c[2];
      }
      const float inv = rowsInv / float(x1 - x0);
      // Sums fit in int32; converting from signed avoids a detour through double.
      out[x] = (V4){float(int32_t(b)) * inv, float(int32_t(g)) * inv, float(int32_t(rr)) * inv, 255.f};
    }
    return;
  }

  // Some transparency in this block: weight colour by alpha.
  for (int x = 0; x < p.boxW; ++x) {
    const int x0 = x * p.kx;
    const int x1 = std::min(x0 + p.kx, s.width);
    uint32_t b = 0, g = 0, rr = 0, a = 0;
    for (int y = y0; y < y1; ++y) {
      const uint8_t* px = s.Row(y) + size_t(x0) * 4;
      for (int xx = x0; xx < x1; ++xx, px += 4) {
        b += px[0] * px[3];
        g += px[1] * px[3];
        rr += px[2] * px[3];
        a += px[3];
      }
    }
    const float inv = 1.f / float((x1 - x0) * (y1 - y0));
    const float cInv = inv * (1.f / 255.f);
    out[x] = (V4){float(b) * cInv, float(g) * cInv, float(rr) * cInv, float(a) * inv};
  }
}

void HorizontalRow(const AxisWeights& ax, const V4* in, V4* out, int outW) {
  for (int x = 0; x < outW; ++x) {
    const V4* src = in + ax.start[size_t(x)];
    const float* w = &ax.weights[size_t(x) * size_t(ax.maxTaps)];
    const int n = ax.count[size_t(x)];
    V4 acc0 = {0, 0, 0, 0}, acc1 = {0, 0, 0, 0};
    int j = 0;
    for (; j + 1 < n; j += 2) {
      acc0 += src[j] * w[j];
      acc1 += src[j + 1] * w[j + 1];
    }
    if (j < n) acc0 += src[j] * w[j];
    out[x] = acc0 + acc1;
  }
}

inline uint8_t ClampByte(float v) {
  if (!(v > 0.f)) return 0;  // also catches NaN
  if (v >= 255.f) return 255;
  return uint8_t(v + 0.5f);
}

// Output rows [y0, y1), with a private ring of horizontally filtered rows.
bool RunRows(const Plan& p, PixelBuffer& dst, int y0, int y1) {
  const int ringSize = p.vert.maxTaps;
  std::vector<V4> ring;
  std::vector<int> ringRowOf;
  Scratch scratch;
  try {
    ring.resize(size_t(ringSize) * size_t(p.outW));
    ringRowOf.assign(size_t(ringSize), -1);
    scratch.boxRow.resize(size_t(p.boxW));
    if (p.kx > 1 || p.ky > 1) scratch.columnSums.resize(size_t(p.src->width) * 4);
  } catch (...) {
    return false;
  }
  std::vector<const V4*> rows(static_cast<size_t>(ringSize));
  for (int y = y0; y < y1; ++y) {
    const int first = p.vert.start[size_t(y)];
    const int n = p.vert.count[size_t(y)];
    const float* w = &p.vert.weights[size_t(y) * size_t(p.vert.maxTaps)];
    for (int j = 0; j < n; ++j) {
      const int r = first + j;
      const int slot = r % ringSize;
      V4* row = &ring[size_t(slot) * size_t(p.outW)];
      if (ringRowOf[size_t(slot)] != r) {
        BoxRow(p, r, scratch);
        HorizontalRow(p.horiz, scratch.boxRow.data(), row, p.outW);
        ringRowOf[size_t(slot)] = r;
      }
      rows[size_t(j)] = row;
    }
    uint8_t* out = dst.Row(y);
    for (int x = 0; x < p.outW; ++x, out += 4) {
      // Accumulate in registers across the taps; the rows are in cache.
      V4 v0 = {0, 0, 0, 0}, v1 = {0, 0, 0, 0};
      int j = 0;
      for (; j + 1 < n; j += 2) {
        v0 += rows[size_t(j)][x] * w[j];
        v1 += rows[size_t(j) + 1][x] * w[j + 1];
      }
      if (j < n) v0 += rows[size_t(j)][x] * w[j];
      V4 v = v0 + v1;
      const float alpha = v[3];
      if (alpha <= 0.5f) {
        out[0] = out[1] = out[2] = out[3] = 0;
        continue;
      }
      const float s = 255.f / alpha;
      v *= (V4){s, s, s, 1.f};
      out[0] = ClampByte(v[0]);
      out[1] = ClampByte(v[1]);
      out[2] = ClampByte(v[2]);
      out[3] = ClampByte(v[3]);
    }
  }
  return true;
}

int BoxFactor(int inLen, int outLen) {
  const int k = int(double(inLen) / outLen / 1.2);
  return std::min(kMaxBox, std::max(1, k));
}

}  // namespace

bool ResizeBgra(const PixelBuffer& src, int width, int height, PixelBuffer& dst) {
  if (&src == &dst || src.Empty() || src.stride != size_t(src.width) * 4 ||
      src.pixels.size() < src.stride * size_t(src.height)) {
    return false;
  }
  if (!dst.Allocate(width, height)) return false;

  Plan p;
  p.src = &src;
  p.outW = width;
  p.outH = height;
  p.kx = BoxFactor(src.width, width);
  p.ky = BoxFactor(src.height, height);
  p.boxW = (src.width + p.kx - 1) / p.kx;
  p.boxH = (src.height + p.ky - 1) / p.ky;
  const double ratioX = double(src.width) / width / p.kx;
  const double ratioY = double(src.height) / height / p.ky;
  if (!BuildAxis(p.boxW, width, ratioX, p.horiz) || !BuildAxis(p.boxH, height, ratioY, p.vert)) {
    dst.Clear();
    return false;
  }

  auto run = [&p, &dst](int y0, int y1) { return RunRows(p, dst, y0, y1); };

  // Split the output rows between threads when the picture is big enough to
  // pay for it; each part recomputes the few ring rows it shares with the
  // next. The calling thread does the last part.
  int threads = ImageThreads();
  if (size_t(width) * size_t(height) < (size_t(1) << 18)) threads = 1;
  threads = std::max(1, std::min(threads, height / 32));
  const intptr_t caller = threads > 1 ? CaptureImageCaller() : 0;

  bool ok = true;
  std::vector<std::thread> helpers;
  std::vector<char> helperOk(size_t(threads), 1);
  int y0 = 0;
  for (int t = 0; t + 1 < threads; ++t) {
    const int y1 = int(int64_t(height) * (t + 1) / threads);
    try {
      helpers.emplace_back([&run, &helperOk, caller, t, y0, y1] {
        InitImageHelperThread(caller);
        helperOk[size_t(t)] = run(y0, y1);
      });
      y0 = y1;
    } catch (...) {
      break;  // no more threads: the rest is done here
    }
  }
  ok = run(y0, height);
  for (auto& h : helpers) h.join();
  for (size_t t = 0; t < helpers.size(); ++t) ok = ok && helperOk[t];
  if (!ok) dst.Clear();
  return ok;
}

}  // namespace backlume
