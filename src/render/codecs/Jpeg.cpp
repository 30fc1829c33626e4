// Huffman JPEG straight into our BGRA buffer, sequential or progressive, in
// full or at 1/2, 1/4, 1/8 of the size. Photos are what this program shows
// most, and the system codec holds a second full copy of the picture while
// we copy it out and is slow under Wine. Anything unusual (arithmetic
// coding, 12-bit, CMYK) is left to the system codec, as is damaged data,
// which the system codec salvages as far as it can.
//
// Memory, sequential files with every colour in one scan: the output buffer
// plus a few rows of blocks. The decode runs one row of MCUs at a time:
// entropy decoding into a row of coefficients, the inverse DCT into a
// three-row ring of samples per component (the chroma filter needs the rows
// above and below), then upsampling and colour conversion of the row before.
// Big pictures with restart markers on MCU rows are decoded as two halves
// at once, the second on a helper thread.
//
// Progressive files and files with a scan per colour keep the whole
// picture's coefficients until the last scan (CoefStore, mostly inside the
// output buffer), then go through the same transform and colour stages.

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "render/codecs/Codecs.h"
#include "render/codecs/Threading.h"

namespace backlume {
namespace {

// Position in the 8x8 block of the k-th coefficient in zigzag order. The 16
// extra entries keep a run past the end of the block inside the table; the
// decoder reports such a block as damaged before using them.
constexpr uint8_t kNatural[64 + 16] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// Look-up width of the Huffman tables. On a noisy 24 MP photo 10 bits
// decoded about 7 % faster than 9 (more AC codes come with their extra bits
// in one look-up); 11 and 12 were no faster, their tables crowd the cache.
constexpr int kFastBits = 10;
constexpr uint32_t kFastEob = 0x8000;

struct Huffman {
  bool present = false;
  // Codes of up to kFastBits bits: (length << 8) | symbol, 0 for longer codes.
  uint16_t fast[1 << kFastBits];
  int32_t maxCode[18];  // largest code of each length, -1 if none
  int32_t valOffset[17];
  uint8_t values[256];
  // Codes whose symbol and extra bits together fit in kFastBits:
  // value << 16 | run << 8 | bits used; 0 otherwise. Symbol 0 (end of block
  // in an AC table, a zero difference in a DC table) is there too, marked
  // with kFastEob and value 0, so that neither needs the slow path.
  uint32_t fastAc[1 << kFastBits];

  bool Build(const uint8_t* counts, const uint8_t* symbols, int total) {
    std::memset(fast, 0, sizeof fast);
    std::memset(values, 0, sizeof values);
    std::memcpy(values, symbols, size_t(total));
    int32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
      valOffset[len] = k - code;
      for (int i = 0; i < counts[len - 1]; ++i, ++code, ++k) {
        if (code >= (1 << len)) return false;  // more codes than the length allows
        if (len <= kFastBits) {
          const int shift = kFastBits - len;
          for (int s = 0; s < (1 << shift); ++s)
            fast[(code << shift) | s] = uint16_t(len << 8 | values[k]);
        }
      }
      maxCode[len] = counts[len - 1] ? code - 1 : -1;
      code <<= 1;
    }
    maxCode[17] = INT32_MAX;
    for (uint32_t look = 0; look < (1u << kFastBits); ++look) {
      fastAc[look] = 0;
      const int len = fast[look] >> 8, rs = fast[look] & 0xFF, s = rs & 15;
      if (len != 0 && rs == 0) fastAc[look] = kFastEob | uint32_t(len);
      if (len == 0 || s == 0 || len + s > kFastBits) continue;
      int v = int((look << len) & ((1u << kFastBits) - 1)) >> (kFastBits - s);
      if (v < (1 << (s - 1))) v -= (1 << s) - 1;
      fastAc[look] = uint32_t(uint16_t(int16_t(v))) << 16 | uint32_t(rs >> 4) << 8 | uint32_t(len + s);
    }
    present = true;
    return true;
  }
};

// The JPEG standard's example tables (ITU T.81, K.3). Motion-JPEG frames saved
// as .jpg leave out their tables and rely on these; the common decoders fill
// in tables 0 (luminance) and 1 (chrominance) with them when a scan names a
// table the file never defined.
constexpr uint8_t kStdDcCounts[2][16] = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                         {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}};
constexpr uint8_t kStdDcSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t kStdAcCounts[2][16] = {{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
                                         {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}};
constexpr uint8_t kStdAcSymbols[2][162] = {
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22,
     0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33,
     0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34,
     0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55,
     0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76,
     0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96,
     0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5,
     0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4,
     0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1,
     0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13,
     0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62,
     0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29,
     0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54,
     0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75,
     0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94,
     0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3,
     0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2,
     0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea,
     0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};

// Bits of the entropy-coded segment, most significant first. At a marker
// (or the end of the data) it feeds zero bytes and counts them, so that a
// scan that reads past its data is recognised afterwards.
struct BitReader {
  const uint8_t* p = nullptr;
  const uint8_t* end = nullptr;
  uint64_t bits = 0;
  int count = 0;
  bool atMarker = false;
  int64_t fedZeros = 0;  // bits of zero padding loaded so far

  void Refill() {
    if (count > 56) return;
    if (!atMarker && end - p >= 8) {
      // Eight bytes at once when none of them is 0xFF (neither a marker nor
      // a stuffed byte): the common case by far.
      uint64_t x;
      std::memcpy(&x, p, 8);
      x = __builtin_bswap64(x);
      const uint64_t inv = ~x;
      if (((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) == 0) {
        const int n = (64 - count) >> 3;
        if (n < 8) x &= ~((uint64_t(1) << (64 - 8 * n)) - 1);
        bits |= x >> count;
        p += n;
        count += 8 * n;
        return;
      }
    }
    while (count <= 56) {
      uint32_t b = 0;
      if (!atMarker && p < end) {
        b = *p;
        if (b == 0xFF) {
          const uint32_t next = p + 1 < end ? p[1] : 0xD9;
          if (next == 0x00) {
            p += 2;
          } else {
            atMarker = true;
            b = 0;
            fedZeros += 8;
          }
        } else {
          ++p;
        }
      } else {
        fedZeros += 8;
      }
      bits |= uint64_t(b) << (56 - count);
      count += 8;
    }
  }
  void Consume(int n) {
    bits <<= n;
    count -= n;
  }
  // Zero bits fed in place of data and already consumed: the scan ran past
  // the end of its data.
  bool Overran() const { return fedZeros > count; }
  void Reset() {
    bits = 0;
    count = 0;
    atMarker = false;
    fedZeros = 0;
  }
};

inline int DecodeSymbol(BitReader& br, const Huffman& h) {
  if (br.count < 16) br.Refill();
  const uint32_t e = h.fast[br.bits >> (64 - kFastBits)];
  if (e) {
    br.Consume(int(e >> 8));
    return int(e & 0xFF);
  }
  for (int len = kFastBits + 1; len <= 16; ++len) {
    const int32_t code = int32_t(br.bits >> (64 - len));
    if (code <= h.maxCode[len]) {
      br.Consume(len);
      const int32_t index = code + h.valOffset[len];
      return index >= 0 && index < 256 ? h.values[index] : -1;
    }
  }
  return -1;
}

// A magnitude category's extra bits as the signed value they encode.
inline int ReceiveExtend(BitReader& br, int s) {
  if (br.count < s) br.Refill();
  const int v = int(br.bits >> (64 - s));
  br.Consume(s);
  return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
}

// The inverse DCT and colour conversion are the integer ones of the common
// decoders (13-bit constants, two extra bits between the passes), in SSE2,
// so that a photo comes out with the very pixels the user's other programs
// show.
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
constexpr int16_t kF0298 = 2446, kF0390 = 3196, kF0541 = 4433, kF0765 = 6270, kF0899 = 7373, kF1175 = 9633,
                  kF1501 = 12299, kF1847 = 15137, kF1961 = 16069, kF2053 = 16819, kF2562 = 20995, kF3072 = 25172;

struct Wide {  // 32-bit values of lanes 0..3 and 4..7
  __m128i lo, hi;
};
inline Wide operator+(Wide a, Wide b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
inline Wide operator-(Wide a, Wide b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }

// a * k0 + b * k1 in each of the eight lanes, widened to 32 bits.
inline Wide MulAdd(__m128i a, __m128i b, int16_t k0, int16_t k1) {
  const __m128i k = _mm_setr_epi16(k0, k1, k0, k1, k0, k1, k0, k1);
  return {_mm_madd_epi16(_mm_unpacklo_epi16(a, b), k), _mm_madd_epi16(_mm_unpackhi_epi16(a, b), k)};
}

template <int kShift>
inline __m128i Descale(Wide v) {
  const __m128i round = _mm_set1_epi32(1 << (kShift - 1));
  return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(v.lo, round), kShift),
                         _mm_srai_epi32(_mm_add_epi32(v.hi, round), kShift));
}

// One-dimensional 8-point inverse DCT (Loeffler, Ligtenberg, Moschytz) on
// eight columns at once; v[i] holds row i.
template <int kShift>
inline void Idct8(__m128i* v) {
  const Wide t3 = MulAdd(v[2], v[6], kF0541 + kF0765, kF0541);
  const Wide t2 = MulAdd(v[2], v[6], kF0541, kF0541 - kF1847);
  const Wide t0 = MulAdd(v[0], v[4], 1 << kConstBits, 1 << kConstBits);
  const Wide t1 = MulAdd(v[0], v[4], 1 << kConstBits, -(1 << kConstBits));
  const Wide t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;

  const __m128i z3 = _mm_add_epi16(v[7], v[3]), z4 = _mm_add_epi16(v[5], v[1]);
  const Wide z3r = MulAdd(z3, z4, kF1175 - kF1961, kF1175);
  const Wide z4r = MulAdd(z3, z4, kF1175, kF1175 - kF0390);
  const Wide o0 = MulAdd(v[7], v[1], kF0298 - kF0899, -kF0899) + z3r;
  const Wide o3 = MulAdd(v[7], v[1], -kF0899, kF1501 - kF0899) + z4r;
  const Wide o1 = MulAdd(v[5], v[3], kF2053 - kF2562, -kF2562) + z4r;
  const Wide o2 = MulAdd(v[5], v[3], -kF2562, kF3072 - kF2562) + z3r;

  v[0] = Descale<kShift>(t10 + o3);
  v[7] = Descale<kShift>(t10 - o3);
  v[1] = Descale<kShift>(t11 + o2);
  v[6] = Descale<kShift>(t11 - o2);
  v[2] = Descale<kShift>(t12 + o1);
  v[5] = Descale<kShift>(t12 - o1);
  v[3] = Descale<kShift>(t13 + o0);
  v[4] = Descale<kShift>(t13 - o0);
}

inline void Transpose8(__m128i* r) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  r[0] = _mm_unpacklo_epi64(b0, b4);
  r[1] = _mm_unpackhi_epi64(b0, b4);
  r[2] = _mm_unpacklo_epi64(b1, b5);
  r[3] = _mm_unpackhi_epi64(b1, b5);
  r[4] = _mm_unpacklo_epi64(b2, b6);
  r[5] = _mm_unpackhi_epi64(b2, b6);
  r[6] = _mm_unpacklo_epi64(b3, b7);
  r[7] = _mm_unpackhi_epi64(b3, b7);
}

// Dequantises, transforms and stores one block.
void IdctBlock(const int16_t* coef, const int16_t* q, uint8_t* out, size_t stride) {
  __m128i v[8];
  for (int r = 0; r < 8; ++r)
    v[r] = _mm_mullo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + r * 8)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + r * 8)));
  Idct8<kConstBits - kPass1Bits>(v);
  Transpose8(v);
  Idct8<kConstBits + kPass1Bits + 3>(v);
  Transpose8(v);
  const __m128i centre = _mm_set1_epi16(128);
  for (int r = 0; r < 8; ++r) {
    const __m128i w = _mm_adds_epi16(v[r], centre);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r * stride), _mm_packus_epi16(w, w));
  }
}

inline uint8_t ClampByte(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// What the transform of any size gives for a block with only its DC term:
// a `size` x `size` square of one value.
void DcOnlyBlock(int dc, const int16_t* q, uint8_t* out, size_t stride, int size) {
  const int64_t dequantised = int64_t(dc) * q[0];
  const uint8_t v = ClampByte(int((dequantised * 4 + 16) >> 5) + 128);
  for (int r = 0; r < size; ++r) std::memset(out + r * stride, v, size_t(size));
}

// Reduced-size inverse DCTs for decoding at 1/2, 1/4 and 1/8 of the size:
// the classic ones of the common decoders (which compute only the low
// frequencies' outputs), with their rounding, so that a scaled decode comes
// out as theirs does. Dequantisation wraps to 16 bits and the intermediate
// rows saturate to 16 bits as in their SIMD versions; real pictures never
// get near either limit.
inline int Dequantise(const int16_t* coef, const int16_t* q, int i) { return int16_t(coef[i] * q[i]); }
inline int Saturate16(int64_t v) { return int(std::max<int64_t>(-32768, std::min<int64_t>(32767, v))); }
inline int64_t DescaleInt(int64_t v, int n) { return (v + (int64_t(1) << (n - 1))) >> n; }

// The 4 x 4 one in SSE2, as the common decoders' SIMD version computes it:
// 32-bit products, the passes' results rounded and saturated to 16 bits.
// Columns 0-7 go through the first pass together (column 4, which the
// second pass never reads, along with them); the second pass does the four
// rows together after a transpose.
void Idct4x4(const int16_t* coef, const int16_t* q, uint8_t* out, size_t stride) {
  auto row = [&](int r) {
    return _mm_mullo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + r * 8)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + r * 8)));
  };
  const __m128i zero = _mm_setzero_si128();
  // Even part: d0 * 2^14 and d2 * 15137 - d6 * 6270; odd part from d1, d3,
  // d5, d7. v holds the eight columns (pass 1) or the four rows (pass 2).
  auto pass = [&](__m128i d0, __m128i d1, __m128i d2, __m128i d3, __m128i d5, __m128i d6, __m128i d7,
                  __m128i* r0, __m128i* r1, __m128i* r2, __m128i* r3, auto descale) {
    const Wide t0 = MulAdd(d0, zero, 1 << (kConstBits + 1), 0);
    const Wide t2 = MulAdd(d2, d6, 15137, -6270);
    const Wide t10 = t0 + t2, t12 = t0 - t2;
    const Wide o0 = MulAdd(d7, d5, -1730, 11893) + MulAdd(d3, d1, -17799, 8697);
    const Wide o2 = MulAdd(d7, d5, -4176, -4926) + MulAdd(d3, d1, 7373, 20995);
    *r0 = descale(t10 + o2);
    *r3 = descale(t10 - o2);
    *r1 = descale(t12 + o0);
    *r2 = descale(t12 - o0);
  };
  __m128i w[8];
  pass(row(0), row(1), row(2), row(3), row(5), row(6), row(7), &w[0], &w[1], &w[2], &w[3],
       [](Wide v) { return Descale<kConstBits - kPass1Bits + 1>(v); });
  w[4] = w[5] = w[6] = w[7] = zero;
  Transpose8(w);  // w[c]: column c of the four rows, in lanes 0-3
  __m128i c0, c1, c2, c3;
  pass(w[0], w[1], w[2], w[3], w[5], w[6], w[7], &c0, &c1, &c2, &c3,
       [](Wide v) { return Descale<kConstBits + kPass1Bits + 3 + 1>(v); });
  const __m128i centre = _mm_set1_epi16(128);
  const __m128i a = _mm_unpacklo_epi16(_mm_adds_epi16(c0, centre), _mm_adds_epi16(c1, centre));
  const __m128i b = _mm_unpacklo_epi16(_mm_adds_epi16(c2, centre), _mm_adds_epi16(c3, centre));
  alignas(16) uint8_t px[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(px), _mm_packus_epi16(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b)));
  for (int r = 0; r < 4; ++r) std::memcpy(out + size_t(r) * stride, px + 4 * r, 4);
}

void Idct2x2(const int16_t* coef, const int16_t* q, uint8_t* out, size_t stride) {
  int ws[8 * 2] = {};
  for (int col = 0; col < 8; ++col) {
    if (col == 2 || col == 4 || col == 6) continue;  // not read by the second pass
    const int64_t t10 = int64_t(Dequantise(coef, q, col)) * (1 << (kConstBits + 2));
    const int64_t t0 = -int64_t(Dequantise(coef, q, 56 + col)) * 5906 +
                       int64_t(Dequantise(coef, q, 40 + col)) * 6967 -
                       int64_t(Dequantise(coef, q, 24 + col)) * 10426 +
                       int64_t(Dequantise(coef, q, 8 + col)) * 29692;
    constexpr int kShift = kConstBits - kPass1Bits + 2;
    ws[col] = Saturate16(DescaleInt(t10 + t0, kShift));
    ws[8 + col] = Saturate16(DescaleInt(t10 - t0, kShift));
  }
  for (int r = 0; r < 2; ++r) {
    const int* w = ws + 8 * r;
    const int64_t t10 = int64_t(w[0]) * (1 << (kConstBits + 2));
    const int64_t t0 = -int64_t(w[7]) * 5906 + int64_t(w[5]) * 6967 - int64_t(w[3]) * 10426 + int64_t(w[1]) * 29692;
    constexpr int kShift = kConstBits + kPass1Bits + 3 + 2;
    uint8_t* o = out + size_t(r) * stride;
    o[0] = ClampByte(int(DescaleInt(t10 + t0, kShift)) + 128);
    o[1] = ClampByte(int(DescaleInt(t10 - t0, kShift)) + 128);
  }
}

void Idct1x1(const int16_t* coef, const int16_t* q, uint8_t* out) {
  *out = ClampByte(int(DescaleInt(Dequantise(coef, q, 0), 3)) + 128);
}

// True when any of the 63 AC coefficients is non-zero.
inline bool BlockHasAc(const int16_t* coef) {
  __m128i any = _mm_andnot_si128(_mm_setr_epi16(-1, 0, 0, 0, 0, 0, 0, 0),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef)));
  for (int r = 1; r < 8; ++r) any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * r)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
}

enum class ColourModel { kGrey, kYCbCr, kRgb };

// YCbCr to RGB with 16-bit fixed-point constants, rounded as the common
// decoders round: R = Y + 1.402 Cr, G = Y - 0.34414 Cb - 0.71414 Cr,
// B = Y + 1.772 Cb (Cb, Cr centred on 128).
constexpr int kCrR = 91881, kCbB = 116130, kCrG = 46802, kCbG = 22554;

inline int RedOffset(int cr) { return (kCrR * cr + 32768) >> 16; }
inline int GreenOffset(int cb, int cr) { return (-kCbG * cb + 32768 - kCrG * cr) >> 16; }
inline int BlueOffset(int cb) { return (kCbB * cb + 32768) >> 16; }

void YCbCrRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width) {
  int x = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i c128 = _mm_set1_epi16(128);
  const __m128i alpha = _mm_set1_epi8(char(0xFF));
  const __m128i kR = _mm_setr_epi16(26345, 16384, 26345, 16384, 26345, 16384, 26345, 16384);
  const __m128i kB = _mm_setr_epi16(-14942, 16384, -14942, 16384, -14942, 16384, -14942, 16384);
  const __m128i kG = _mm_setr_epi16(-kCbG, 18734, -kCbG, 18734, -kCbG, 18734, -kCbG, 18734);
  const __m128i two = _mm_set1_epi16(2);
  const __m128i half = _mm_set1_epi32(32768);
  for (; x + 8 <= width; x += 8) {
    const __m128i y16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + x)), zero);
    const __m128i cb16 =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x)), zero), c128);
    const __m128i cr16 =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x)), zero), c128);
    // (c * k + 32768) >> 16 as c * whole + ((c * part + 2 * 16384) >> 16).
    const __m128i rLo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cr16, two), kR), 16);
    const __m128i rHi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cr16, two), kR), 16);
    const __m128i bLo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb16, two), kB), 16);
    const __m128i bHi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb16, two), kB), 16);
    const __m128i gLo =
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb16, cr16), kG), half), 16);
    const __m128i gHi =
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb16, cr16), kG), half), 16);
    // The whole parts: R + Cr, B + 2 Cb, G - Cr.
    const __m128i r16 = _mm_add_epi16(_mm_add_epi16(y16, cr16), _mm_packs_epi32(rLo, rHi));
    const __m128i g16 = _mm_sub_epi16(_mm_add_epi16(y16, _mm_packs_epi32(gLo, gHi)), cr16);
    const __m128i b16 = _mm_add_epi16(_mm_add_epi16(y16, _mm_add_epi16(cb16, cb16)), _mm_packs_epi32(bLo, bHi));
    const __m128i r8 = _mm_packus_epi16(r16, r16);
    const __m128i g8 = _mm_packus_epi16(g16, g16);
    const __m128i b8 = _mm_packus_epi16(b16, b16);
    const __m128i bg = _mm_unpacklo_epi8(b8, g8);
    const __m128i ra = _mm_unpacklo_epi8(r8, alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4 + 16), _mm_unpackhi_epi16(bg, ra));
  }
  for (; x < width; ++x) {
    const int yy = y[x], u = cb[x] - 128, v = cr[x] - 128;
    uint8_t* o = out + x * 4;
    o[0] = ClampByte(yy + BlueOffset(u));
    o[1] = ClampByte(yy + GreenOffset(u, v));
    o[2] = ClampByte(yy + RedOffset(v));
    o[3] = 255;
  }
}

void GreyRow(const uint8_t* y, uint8_t* out, int width) {
  for (int x = 0; x < width; ++x) {
    uint8_t* o = out + x * 4;
    o[0] = o[1] = o[2] = y[x];
    o[3] = 255;
  }
}

void RgbRow(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* out, int width) {
  for (int x = 0; x < width; ++x) {
    uint8_t* o = out + x * 4;
    o[0] = b[x];
    o[1] = g[x];
    o[2] = r[x];
    o[3] = 255;
  }
}

struct Component {
  int id = 0;
  int h = 1, v = 1;  // sampling factors
  int quant = 0;
  int dcTable = 0, acTable = 0;
  int dcPred = 0;
  // Blocks of this component before it in an interleaved MCU.
  int mcuOffset = 0;
  // The component's own block grid (without MCU padding), which
  // single-component scans walk.
  int blocksW = 0, blocksH = 0;
  // Side of the square of samples the inverse DCT makes of a block: 8 at
  // full size, less when decoding scaled.
  int blockSize = 8;
  // Sample grid of this component (without block padding) at the output
  // scale, and its ratio to the output picture.
  int width = 0, height = 0;
  int ratioH = 1, ratioV = 1;
  bool smooth = false;  // triangle filter rather than replication
  // Three MCU rows of samples; row y of the component lives in slot
  // (y / rowsPerMcu) % 3.
  size_t stride = 0;
  int rowsPerMcu = 0;
  std::vector<uint8_t> ring;
  std::vector<uint8_t> upsampled;  // one full-width output row
  std::vector<int16_t> colSum;
  int16_t q[64];  // quantisation table, natural order
  bool quantLatched = false;
  // Progressive files: the point transform each of the first ten
  // coefficients has been decoded to, -1 before any scan.
  int coefBits[10];

  const uint8_t* SampleRow(int y) const {
    y = std::max(0, std::min(y, height - 1));
    const int slot = (y / rowsPerMcu) % 3;
    return ring.data() + (size_t(slot) * size_t(rowsPerMcu) + size_t(y % rowsPerMcu)) * stride;
  }
};

// Coefficients of one row of MCUs, block after block in decoding order.
struct CoefRow {
  std::vector<int16_t> coef;
  std::vector<uint8_t> hasAc;
};

// Progressive files and files with one scan per colour: every coefficient
// of the picture is kept until the last scan, MCU row after MCU row in the
// order of a sequential scan. As many rows as can go sit at the end of the
// output buffer (the output pass writes picture rows from the top only
// over coefficient rows it has already transformed); the rest have a buffer
// of their own. For 4:2:0 and 4:2:2 pictures all of them fit.
class CoefStore {
 public:
  // False when the memory cannot be had.
  bool Init(PixelBuffer& out, int mcuRows, size_t rowCoefs, size_t pictureBytesPerMcuRow) {
    rowCoefs_ = rowCoefs;
    const uint64_t rowBytes = uint64_t(rowCoefs) * sizeof(int16_t);
    const uint64_t pictureBytes = out.ByteSize();
    uint64_t inPicture = std::min<uint64_t>(uint64_t(mcuRows), pictureBytes / rowBytes);
    // While the picture rows of MCU row k - 1 are written, coefficient row
    // k + 1 must still be intact: k * pictureBytesPerMcuRow <= base + (k + 1)
    // * rowBytes for every k whose row k + 1 is in the picture. Both sides
    // are linear in k and k = 0 always holds, so the last k decides.
    auto fits = [&](uint64_t rows) {
      const uint64_t base = pictureBytes - rows * rowBytes;
      if (rows < 2) return true;
      const uint64_t k = rows - 2;
      return k * pictureBytesPerMcuRow <= base + (k + 1) * rowBytes;
    };
    while (inPicture > 0 && !fits(inPicture)) --inPicture;
    rowsInPicture_ = size_t(inPicture);
    inPicture_ = reinterpret_cast<int16_t*>(out.pixels.data() + (pictureBytes - inPicture * rowBytes));
    try {
      rest_.assign((size_t(mcuRows) - rowsInPicture_) * rowCoefs, 0);
    } catch (...) {
      return false;
    }
    return true;
  }
  int16_t* Row(int mcuRow) {
    const size_t r = size_t(mcuRow);
    return r < rowsInPicture_ ? inPicture_ + r * rowCoefs_ : rest_.data() + (r - rowsInPicture_) * rowCoefs_;
  }

 private:
  int16_t* inPicture_ = nullptr;
  size_t rowsInPicture_ = 0;
  size_t rowCoefs_ = 0;
  std::vector<int16_t> rest_;
};

struct Scan {
  int count = 0;
  int comps[4] = {};  // indices into the frame's components, in scan order
  int ss = 0, se = 63, ah = 0, al = 0;
};

constexpr int kMaxScans = 1000;

class Decoder {
 public:
  Decoder(const uint8_t* data, size_t size, int scale) : data_(data), size_(size), scale_(scale) {}
  JpegStatus Run(PixelBuffer& out);
  // Parses the headers up to the frame; the picture's size, unscaled.
  bool ReadSize(int* width, int* height);

 private:
  bool ReadSegmentLength(size_t* pos, size_t* len) const {
    if (*pos + 2 > size_) return false;
    *len = size_t(data_[*pos] << 8 | data_[*pos + 1]);
    if (*len < 2 || *pos + *len > size_) return false;
    return true;
  }
  bool ParseQuant(const uint8_t* p, size_t len);
  bool ParseHuffman(const uint8_t* p, size_t len);
  JpegStatus ParseFrame(const uint8_t* p, size_t len);
  JpegStatus ParseScan(const uint8_t* p, size_t len, Scan* scan);
  bool PrepareOutput(PixelBuffer& out);
  JpegStatus DecodeScan(size_t pos, PixelBuffer& out);
  bool DecodeBlock(Component& c, int16_t* coef, uint8_t* hasAc);
  bool DecodeRow(CoefRow& row);
  void TransformRow(int mcuRow, int16_t* coef, const uint8_t* hasAc);
  int RestartSplitRow() const;
  bool DecodeHalves(size_t pos, int split, CoefRow& row, PixelBuffer& out, bool* started);
  bool StartAfterRestart(size_t pos, int mcu);
  bool DecodeRows(int first, int last, int firstEmitted, CoefRow& row, PixelBuffer& out);
  bool Restart();
  void EmitMcuRow(int mcuRow, PixelBuffer& out);
  const uint8_t* UpsampledRow(Component& c, int y);

  // Buffered decoding (progressive files, one scan per colour).
  JpegStatus StartBuffered(size_t pos, PixelBuffer& out);
  JpegStatus DecodeBufferedScan(const Scan& scan, size_t pos, size_t* next);
  bool DecodeBufferedBlock(const Scan& scan, Component& c, int16_t* coef);
  bool DecodeDcFirst(Component& c, int16_t* coef, int al);
  bool DecodeDcRefine(int16_t* coef, int al);
  bool DecodeAcFirst(const Scan& scan, const Component& c, int16_t* coef);
  bool DecodeAcRefine(const Scan& scan, const Component& c, int16_t* coef);
  int16_t* BlockAt(const Component& c, int bx, int by);
  JpegStatus FinishBuffered(PixelBuffer& out);
  int GetBits(int n) {
    if (br_.count < n) br_.Refill();
    const int v = int(br_.bits >> (64 - n));
    br_.Consume(n);
    return v;
  }

  const uint8_t* data_;
  size_t size_;
  int scale_;  // 1, 2, 4 or 8: the denominator of the output size
  uint16_t quant_[4][64] = {};
  bool quantPresent_[4] = {};
  Huffman dc_[4], ac_[4];
  int restartInterval_ = 0;
  int adobeTransform_ = -1;
  bool jfif_ = false;
  bool frameSeen_ = false;
  bool progressive_ = false;
  int width_ = 0, height_ = 0;
  int outWidth_ = 0, outHeight_ = 0;
  int hMax_ = 1, vMax_ = 1;
  int mcusX_ = 0, mcusY_ = 0;
  int blocksPerMcu_ = 0;
  int minBlockSize_ = 8;
  std::vector<Component> comps_;
  ColourModel model_ = ColourModel::kYCbCr;
  BitReader br_;
  int nextRestart_ = 0;
  int sinceRestart_ = 0;
  int eobRun_ = 0;
  bool buffered_ = false;
  int scansDone_ = 0;
  CoefStore store_;
};

bool Decoder::ParseQuant(const uint8_t* p, size_t len) {
  while (len > 0) {
    const int precision = p[0] >> 4, id = p[0] & 15;
    const size_t need = 1 + 64 * size_t(precision ? 2 : 1);
    if (precision > 1 || id > 3 || len < need) return false;
    for (int k = 0; k < 64; ++k)
      quant_[id][kNatural[k]] = precision ? uint16_t(p[1 + 2 * k] << 8 | p[2 + 2 * k]) : p[1 + k];
    quantPresent_[id] = true;
    p += need;
    len -= need;
  }
  return true;
}

bool Decoder::ParseHuffman(const uint8_t* p, size_t len) {
  while (len > 0) {
    if (len < 17) return false;
    const int cls = p[0] >> 4, id = p[0] & 15;
    if (cls > 1 || id > 3) return false;
    int total = 0;
    for (int i = 0; i < 16; ++i) total += p[1 + i];
    if (total > 256 || len < size_t(17 + total)) return false;
    Huffman& h = cls ? ac_[id] : dc_[id];
    if (!h.Build(p + 1, p + 17, total)) return false;
    p += 17 + total;
    len -= size_t(17 + total);
  }
  return true;
}

JpegStatus Decoder::ParseFrame(const uint8_t* p, size_t len) {
  if (frameSeen_ || len < 6) return JpegStatus::kBroken;
  if (p[0] != 8) return JpegStatus::kNotHandled;
  height_ = p[1] << 8 | p[2];
  width_ = p[3] << 8 | p[4];
  const int n = p[5];
  if (height_ == 0) return JpegStatus::kNotHandled;  // height follows the scan (DNL)
  if (width_ == 0) return JpegStatus::kBroken;
  if (n != 1 && n != 3) return JpegStatus::kNotHandled;
  if (len < size_t(6 + 3 * n)) return JpegStatus::kBroken;
  size_t bytes = 0;
  if (!PixelBuffer::CheckedByteSize(width_, height_, &bytes)) return JpegStatus::kBroken;
  comps_.resize(size_t(n));
  int blocksPerMcu = 0;
  for (int i = 0; i < n; ++i) {
    Component& c = comps_[size_t(i)];
    c.id = p[6 + 3 * i];
    c.h = p[7 + 3 * i] >> 4;
    c.v = p[7 + 3 * i] & 15;
    c.quant = p[8 + 3 * i];
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.quant > 3) return JpegStatus::kBroken;
    for (int j = 0; j < i; ++j)
      if (comps_[size_t(j)].id == c.id) return JpegStatus::kBroken;
    blocksPerMcu += c.h * c.v;
  }
  if (blocksPerMcu > 10) return JpegStatus::kBroken;
  // A single component is coded block by block whatever its factors say.
  if (n == 1) comps_[0].h = comps_[0].v = 1;
  for (const Component& c : comps_) {
    hMax_ = std::max(hMax_, c.h);
    vMax_ = std::max(vMax_, c.v);
  }
  minBlockSize_ = 8 / scale_;
  outWidth_ = (width_ + scale_ - 1) / scale_;
  outHeight_ = (height_ + scale_ - 1) / scale_;
  blocksPerMcu_ = 0;
  for (Component& c : comps_) {
    if (hMax_ % c.h || vMax_ % c.v) return JpegStatus::kNotHandled;
    c.mcuOffset = blocksPerMcu_;
    blocksPerMcu_ += c.h * c.v;
    c.blocksW = int((int64_t(width_) * c.h + 8 * hMax_ - 1) / (8 * hMax_));
    c.blocksH = int((int64_t(height_) * c.v + 8 * vMax_ - 1) / (8 * vMax_));
    // Subsampled colour is decoded at a larger transform size where that
    // saves upsampling, as the common decoders do: at half size a 4:2:0
    // picture's colour comes straight out of full 8 x 8 transforms.
    int size = minBlockSize_;
    while (size < 8 && (hMax_ * minBlockSize_) % (c.h * size * 2) == 0 &&
           (vMax_ * minBlockSize_) % (c.v * size * 2) == 0)
      size *= 2;
    c.blockSize = size;
    c.ratioH = hMax_ * minBlockSize_ / (c.h * size);
    c.ratioV = vMax_ * minBlockSize_ / (c.v * size);
    for (int& b : c.coefBits) b = -1;
  }
  mcusX_ = (width_ + 8 * hMax_ - 1) / (8 * hMax_);
  mcusY_ = (height_ + 8 * vMax_ - 1) / (8 * vMax_);
  frameSeen_ = true;
  return JpegStatus::kDecoded;
}

JpegStatus Decoder::ParseScan(const uint8_t* p, size_t len, Scan* scan) {
  if (!frameSeen_ || len < 1) return JpegStatus::kBroken;
  const int n = p[0];
  if (n < 1 || n > int(comps_.size()) || len < size_t(1 + 2 * n + 3)) return JpegStatus::kBroken;
  scan->count = n;
  int blocks = 0;
  for (int i = 0; i < n; ++i) {
    const int id = p[1 + 2 * i];
    int index = -1;
    for (size_t j = 0; j < comps_.size(); ++j)
      if (comps_[j].id == id) index = int(j);
    if (index < 0) return JpegStatus::kBroken;
    for (int j = 0; j < i; ++j)
      if (scan->comps[j] == index) return JpegStatus::kBroken;
    scan->comps[i] = index;
    Component& c = comps_[size_t(index)];
    blocks += c.h * c.v;
    c.dcTable = p[2 + 2 * i] >> 4;
    c.acTable = p[2 + 2 * i] & 15;
    if (c.dcTable > 3 || c.acTable > 3 || !quantPresent_[c.quant]) return JpegStatus::kBroken;
    if (!dc_[c.dcTable].present && c.dcTable < 2)
      dc_[c.dcTable].Build(kStdDcCounts[c.dcTable], kStdDcSymbols, 12);
    if (!ac_[c.acTable].present && c.acTable < 2)
      ac_[c.acTable].Build(kStdAcCounts[c.acTable], kStdAcSymbols[c.acTable], 162);
  }
  scan->ss = p[1 + 2 * n];
  scan->se = p[2 + 2 * n];
  scan->ah = p[3 + 2 * n] >> 4;
  scan->al = p[3 + 2 * n] & 15;
  if (n > 1 && blocks > 10) return JpegStatus::kBroken;
  if (progressive_) {
    // DC scans may interleave; a band of AC coefficients is one component's.
    if (scan->ss == 0 ? scan->se != 0 : (scan->se < scan->ss || scan->se > 63 || n != 1)) return JpegStatus::kBroken;
    if (scan->ah > 13 || scan->al > 13) return JpegStatus::kBroken;
  } else if (scan->ss != 0 || scan->se != 63 || scan->ah != 0 || scan->al != 0) {
    return JpegStatus::kBroken;
  }
  // Each kind of scan needs its tables: DC scans (except refinements) the
  // DC table, everything else with AC coefficients the AC table.
  for (int i = 0; i < n; ++i) {
    const Component& c = comps_[size_t(scan->comps[i])];
    const bool needDc = scan->ss == 0 && scan->ah == 0;
    const bool needAc = !progressive_ || scan->ss > 0;
    if ((needDc && !dc_[c.dcTable].present) || (needAc && !ac_[c.acTable].present)) return JpegStatus::kBroken;
  }
  return JpegStatus::kDecoded;
}

bool Decoder::Restart() {
  br_.Refill();
  if (!br_.atMarker || br_.Overran()) return false;
  // br_.p sits on the 0xFF of the marker; fill bytes may precede the code.
  const uint8_t* p = br_.p;
  while (p + 1 < br_.end && p[1] == 0xFF) ++p;
  if (p + 1 >= br_.end || p[1] != 0xD0 + (nextRestart_ & 7)) return false;
  ++nextRestart_;
  br_.p = p + 2;
  br_.Reset();
  for (Component& c : comps_) c.dcPred = 0;
  eobRun_ = 0;
  return true;
}

// Entropy decoding of one block into `coef` (natural order, all zero on
// entry). `hasAc` tells the transform whether the DC term is all there is.
bool Decoder::DecodeBlock(Component& c, int16_t* coef, uint8_t* hasAc) {
  if (br_.count < kFastBits) br_.Refill();
  const uint32_t fd = dc_[c.dcTable].fastAc[br_.bits >> (64 - kFastBits)];
  // A run field means a symbol above 15, which no DC table may hold: the
  // slow path rejects it.
  if (fd && !(fd & 0x0F00)) {
    br_.Consume(int(fd & 0xFF));
    c.dcPred += int16_t(uint16_t(fd >> 16));
  } else {
    const int t = DecodeSymbol(br_, dc_[c.dcTable]);
    if (t < 0 || t > 15) return false;
    if (t) c.dcPred += ReceiveExtend(br_, t);
  }
  // Damaged data can walk the predictor anywhere; keep it in range of the
  // 16-bit coefficients (real pictures stay within 11 bits).
  c.dcPred = std::max(-32768, std::min(32767, c.dcPred));
  const Huffman& ac = ac_[c.acTable];
  coef[0] = int16_t(c.dcPred);
  int k = 1;
  bool any = false;
  while (k < 64) {
    // The slow path below refills for itself; the look-up needs kFastBits.
    if (br_.count < kFastBits) br_.Refill();
    const uint32_t fa = ac.fastAc[br_.bits >> (64 - kFastBits)];
    if (fa) {
      br_.Consume(int(fa & 0xFF));
      if (fa & kFastEob) break;
      k += int(fa >> 8 & 15);
      if (k > 63) return false;
      coef[kNatural[k]] = int16_t(uint16_t(fa >> 16));
      any = true;
      ++k;
      continue;
    }
    const int rs = DecodeSymbol(br_, ac);
    if (rs < 0) return false;
    const int r = rs >> 4, s = rs & 15;
    if (s == 0) {
      if (r != 15) break;  // end of block
      k += 16;
      continue;
    }
    k += r;
    if (k > 63) return false;
    coef[kNatural[k]] = int16_t(ReceiveExtend(br_, s));
    any = true;
    ++k;
  }
  if (k > 64) return false;  // a zero run past the end of the block
  *hasAc = any;
  return true;
}

bool Decoder::DecodeRow(CoefRow& row) {
  int16_t* coef = row.coef.data();
  uint8_t* hasAc = row.hasAc.data();
  for (int mx = 0; mx < mcusX_; ++mx) {
    if (restartInterval_ && sinceRestart_ == restartInterval_) {
      if (!Restart()) return false;
      sinceRestart_ = 0;
    }
    for (Component& c : comps_) {
      for (int i = c.h * c.v; i > 0; --i, coef += 64, ++hasAc)
        if (!DecodeBlock(c, coef, hasAc)) return false;
    }
    ++sinceRestart_;
  }
  return !br_.Overran();
}

// Inverse DCT of a row of MCUs (blocks in decoding order) into the
// components' sample rings. With `hasAc` (the entropy decoder's note of
// which blocks have AC terms) the coefficients are left zero for the next
// row; without, they are left alone.
void Decoder::TransformRow(int mcuRow, int16_t* coef, const uint8_t* hasAc) {
  for (int mx = 0; mx < mcusX_; ++mx) {
    for (Component& c : comps_) {
      const int bs = c.blockSize;
      uint8_t* slot = c.ring.data() + size_t(mcuRow % 3) * size_t(c.rowsPerMcu) * c.stride;
      for (int by = 0; by < c.v; ++by) {
        for (int bx = 0; bx < c.h; ++bx, coef += 64) {
          uint8_t* dst =
              slot + size_t(by) * size_t(bs) * c.stride + (size_t(mx) * size_t(c.h) + size_t(bx)) * size_t(bs);
          const bool ac = hasAc ? *hasAc++ != 0 : BlockHasAc(coef);
          if (!ac) {
            DcOnlyBlock(coef[0], c.q, dst, c.stride, bs);
          } else if (bs == 8) {
            IdctBlock(coef, c.q, dst, c.stride);
          } else if (bs == 4) {
            Idct4x4(coef, c.q, dst, c.stride);
          } else if (bs == 2) {
            Idct2x2(coef, c.q, dst, c.stride);
          } else {
            Idct1x1(coef, c.q, dst);
          }
          if (hasAc) {
            if (ac) std::memset(coef, 0, 64 * sizeof(int16_t));
            else coef[0] = 0;
          }
        }
      }
    }
  }
}

// Component samples of output row y at full resolution. Factors of 2 use
// the triangle filter of the common decoders (which replicate instead for
// other factors, for components only one or two samples wide and at 1/8
// size), so that a photo looks the same here as in the user's viewer.
const uint8_t* Decoder::UpsampledRow(Component& c, int y) {
  if (c.ratioH == 1 && c.ratioV == 1) return c.SampleRow(y);
  const int cy = y / c.ratioV;
  const uint8_t* near = c.SampleRow(cy);
  uint8_t* out = c.upsampled.data();
  const int w = c.width;
  if (!c.smooth) {
    for (int x = 0, i = 0; x < w; ++x)
      for (int j = 0; j < c.ratioH; ++j) out[i++] = near[x];
    return out;
  }
  if (c.ratioV == 1) {  // 2:1 across; the rounding alternates as in the common decoders
    out[0] = near[0];
    out[1] = uint8_t((near[0] * 3 + near[1] + 2) >> 2);
    for (int x = 1; x < w - 1; ++x) {
      out[2 * x] = uint8_t((near[x] * 3 + near[x - 1] + 1) >> 2);
      out[2 * x + 1] = uint8_t((near[x] * 3 + near[x + 1] + 2) >> 2);
    }
    out[2 * w - 2] = uint8_t((near[w - 1] * 3 + near[w - 2] + 1) >> 2);
    out[2 * w - 1] = near[w - 1];
    return out;
  }
  // 2:1 down: three parts the nearer sample row, one part the other.
  const bool lower = (y & 1) != 0;
  const uint8_t* far = c.SampleRow(lower ? cy + 1 : cy - 1);
  if (c.ratioH == 1) {
    const int bias = lower ? 2 : 1;
    for (int x = 0; x < w; ++x) out[x] = uint8_t((near[x] * 3 + far[x] + bias) >> 2);
    return out;
  }
  int16_t* sum = c.colSum.data();
  for (int x = 0; x < w; ++x) sum[x] = int16_t(3 * near[x] + far[x]);
  out[0] = uint8_t((sum[0] * 4 + 8) >> 4);
  out[1] = uint8_t((sum[0] * 3 + sum[1] + 7) >> 4);
  for (int x = 1; x < w - 1; ++x) {
    out[2 * x] = uint8_t((sum[x] * 3 + sum[x - 1] + 8) >> 4);
    out[2 * x + 1] = uint8_t((sum[x] * 3 + sum[x + 1] + 7) >> 4);
  }
  out[2 * w - 2] = uint8_t((sum[w - 1] * 3 + sum[w - 2] + 8) >> 4);
  out[2 * w - 1] = uint8_t((sum[w - 1] * 4 + 7) >> 4);
  return out;
}

void Decoder::EmitMcuRow(int mcuRow, PixelBuffer& out) {
  const int rows = minBlockSize_ * vMax_;
  const int first = mcuRow * rows;
  const int last = std::min(outHeight_, first + rows);
  for (int y = first; y < last; ++y) {
    uint8_t* dst = out.Row(y);
    switch (model_) {
      case ColourModel::kGrey:
        GreyRow(UpsampledRow(comps_[0], y), dst, outWidth_);
        break;
      case ColourModel::kYCbCr:
        YCbCrRow(UpsampledRow(comps_[0], y), UpsampledRow(comps_[1], y), UpsampledRow(comps_[2], y), dst,
                 outWidth_);
        break;
      case ColourModel::kRgb:
        RgbRow(UpsampledRow(comps_[0], y), UpsampledRow(comps_[1], y), UpsampledRow(comps_[2], y), dst, outWidth_);
        break;
    }
  }
}

// Colour model, sample rings and the output buffer; false when the memory
// cannot be had.
bool Decoder::PrepareOutput(PixelBuffer& out) {
  if (comps_.size() == 1) {
    model_ = ColourModel::kGrey;
  } else if (adobeTransform_ == 0 ||
             (!jfif_ && adobeTransform_ < 0 && comps_[0].id == 'R' && comps_[1].id == 'G' && comps_[2].id == 'B')) {
    model_ = ColourModel::kRgb;
  } else {
    model_ = ColourModel::kYCbCr;
  }
  for (Component& c : comps_) {
    const int64_t bs = c.blockSize;
    c.width = int((int64_t(width_) * c.h * bs + 8 * hMax_ - 1) / (8 * hMax_));
    c.height = int((int64_t(height_) * c.v * bs + 8 * vMax_ - 1) / (8 * vMax_));
    c.stride = size_t(mcusX_) * size_t(c.h) * size_t(bs);
    c.rowsPerMcu = c.v * int(bs);
    // As in the common decoders: the filter across needs three samples, and
    // at 1/8 size there is no filter at all.
    c.smooth = c.ratioH <= 2 && c.ratioV <= 2 && (c.ratioH == 1 || c.width > 2) && minBlockSize_ > 1;
    if (!c.quantLatched)
      for (int i = 0; i < 64; ++i) c.q[i] = int16_t(quant_[c.quant][i]);
    try {
      c.ring.assign(c.stride * size_t(c.rowsPerMcu) * 3, 0);
      // Room for the replicated tail of the last column as well.
      c.upsampled.assign(size_t(c.width) * size_t(c.ratioH) + 8, 0);
      c.colSum.assign(size_t(c.width) + 1, 0);
    } catch (...) {
      return false;
    }
  }
  return out.Allocate(outWidth_, outHeight_);
}

JpegStatus Decoder::DecodeScan(size_t pos, PixelBuffer& out) {
  // Every block costs at least two bits (a DC difference and an end of
  // block). A few bytes claiming a huge picture are refused before the
  // picture's memory is taken.
  uint64_t blocks = uint64_t(blocksPerMcu_) * uint64_t(mcusX_) * uint64_t(mcusY_);
  if (uint64_t(size_ - pos) < blocks / 4) return JpegStatus::kBroken;
  if (!PrepareOutput(out)) return JpegStatus::kBroken;

  br_.p = data_ + pos;
  br_.end = data_ + size_;
  const size_t blocksPerRow = size_t(blocksPerMcu_) * size_t(mcusX_);
  // Big pictures with restart markers on MCU rows: two halves at once.
  // Without them the whole decode stays on this thread: handing rows of
  // coefficients to a helper for the transform cost more than it saved
  // (each row's cache lines crossed between the cores twice; under Wine a
  // 24 MP photo loaded in 205-225 ms that way against 150-170 ms alone).
  const int split = ImageThreads() > 1 && uint64_t(width_) * uint64_t(height_) >= (uint64_t(1) << 20)
                        ? RestartSplitRow()
                        : 0;
  CoefRow row;
  try {
    row.coef.assign(blocksPerRow * 64, 0);
    row.hasAc.assign(blocksPerRow, 0);
  } catch (...) {
    return JpegStatus::kBroken;
  }
  if (split > 0) {
    bool started = true;
    const bool ok = DecodeHalves(pos, split, row, out, &started);
    if (started) return ok ? JpegStatus::kDecoded : JpegStatus::kBroken;
  }
  if (!DecodeRows(0, mcusY_ - 1, 0, row, out)) return JpegStatus::kBroken;
  EmitMcuRow(mcusY_ - 1, out);
  return JpegStatus::kDecoded;
}

// Restart markers (most camera photos have them) start the entropy coding
// afresh, so the picture can be decoded as two halves at once, each thread
// doing all the work of its half. The second half must begin at a restart
// that is also the start of an MCU row: the MCU row where it begins, or 0
// when the file has no such restart near enough to the middle.
int Decoder::RestartSplitRow() const {
  if (restartInterval_ <= 0 || mcusY_ < 8) return 0;
  // Rows between restarts that fall on a row start: lcm(interval, row) / row.
  uint64_t a = uint64_t(restartInterval_), b = uint64_t(mcusX_);
  while (b) {
    const uint64_t t = a % b;
    a = b;
    b = t;
  }
  const uint64_t step = uint64_t(restartInterval_) / a;  // in MCU rows
  if (step > uint64_t(mcusY_) / 4) return 0;
  // The first half also decodes the two rows after it (the colour filter
  // of its last row looks one row down); even out the work.
  const uint64_t split = (uint64_t(mcusY_) - 2) / 2 / step * step;
  return split >= 1 && split + 2 <= uint64_t(mcusY_) ? int(split) : 0;
}

// Points the bit reader just past the restart marker that comes before MCU
// `mcu` (a multiple of the restart interval) in the scan data from `pos`.
bool Decoder::StartAfterRestart(size_t pos, int mcu) {
  const int64_t wanted = int64_t(mcu) / restartInterval_;  // markers before that MCU
  int64_t seen = 0;
  while (pos < size_) {
    const void* ff = std::memchr(data_ + pos, 0xFF, size_ - pos);
    if (!ff) return false;
    pos = size_t(static_cast<const uint8_t*>(ff) - data_) + 1;
    while (pos < size_ && data_[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= size_) return false;
    const int code = data_[pos++];
    if (code == 0x00) continue;  // a stuffed data byte
    if (code < 0xD0 || code > 0xD7 || code != 0xD0 + int(seen & 7)) return false;  // the scan ends early
    if (++seen == wanted) {
      br_.p = data_ + pos;
      br_.end = data_ + size_;
      br_.Reset();
      nextRestart_ = int(wanted & 7);
      sinceRestart_ = 0;
      eobRun_ = 0;
      for (Component& c : comps_) c.dcPred = 0;
      return true;
    }
  }
  return false;
}

// Entropy decoding, transform and colour of MCU rows first..last, writing
// the picture rows of firstEmitted..last - 1 (the rows before firstEmitted
// only feed the colour filter).
bool Decoder::DecodeRows(int first, int last, int firstEmitted, CoefRow& row, PixelBuffer& out) {
  for (int my = first; my <= last; ++my) {
    if (!DecodeRow(row)) return false;
    TransformRow(my, row.coef.data(), row.hasAc.data());
    if (my > firstEmitted) EmitMcuRow(my - 1, out);
  }
  return true;
}

// The first half on this thread, rows 0 .. split + 1 (the last two only as
// context), the second on a helper from the restart at row `split` to the
// end, each into its own rows of `out`.
bool Decoder::DecodeHalves(size_t pos, int split, CoefRow& row, PixelBuffer& out, bool* started) {
  std::unique_ptr<Decoder> second;
  CoefRow secondRow;
  try {
    second = std::make_unique<Decoder>(*this);
    secondRow = row;
  } catch (...) {
    *started = false;
    return false;
  }
  std::atomic<bool> secondOk{false};
  std::thread helper;
  const intptr_t caller = CaptureImageCaller();
  try {
    helper = std::thread([&] {
      InitImageHelperThread(caller);
      Decoder& d = *second;
      if (!d.StartAfterRestart(pos, split * mcusX_)) return;
      if (!d.DecodeRows(split, mcusY_ - 1, split + 1, secondRow, out)) return;
      d.EmitMcuRow(mcusY_ - 1, out);
      secondOk = true;
    });
  } catch (...) {
    *started = false;
    return false;
  }
  const bool firstOk = DecodeRows(0, split + 1, 0, row, out);
  helper.join();
  return firstOk && secondOk;
}

JpegStatus Decoder::StartBuffered(size_t pos, PixelBuffer& out) {
  // Each block of each component takes at least one bit in some DC scan;
  // refuse a few bytes that claim a huge picture before taking its memory.
  uint64_t blocks = 0;
  for (const Component& c : comps_) blocks += uint64_t(c.blocksW) * uint64_t(c.blocksH);
  if (uint64_t(size_ - pos) < blocks / 8) return JpegStatus::kBroken;
  if (!PrepareOutput(out)) return JpegStatus::kBroken;
  const size_t rowCoefs = size_t(blocksPerMcu_) * size_t(mcusX_) * 64;
  const size_t pictureBytesPerMcuRow = out.stride * size_t(minBlockSize_) * size_t(vMax_);
  if (!store_.Init(out, mcusY_, rowCoefs, pictureBytesPerMcuRow)) return JpegStatus::kBroken;
  buffered_ = true;
  return JpegStatus::kDecoded;
}

int16_t* Decoder::BlockAt(const Component& c, int bx, int by) {
  const int mx = bx / c.h, my = by / c.v;
  const size_t block = size_t(mx) * size_t(blocksPerMcu_) + size_t(c.mcuOffset) + size_t((by % c.v) * c.h + bx % c.h);
  return store_.Row(my) + block * 64;
}

bool Decoder::DecodeDcFirst(Component& c, int16_t* coef, int al) {
  const int t = DecodeSymbol(br_, dc_[c.dcTable]);
  if (t < 0 || t > 15) return false;
  if (t) c.dcPred += ReceiveExtend(br_, t);
  c.dcPred = std::max(-32768, std::min(32767, c.dcPred));
  coef[0] = int16_t(c.dcPred * (1 << al));
  return true;
}

bool Decoder::DecodeDcRefine(int16_t* coef, int al) {
  if (GetBits(1)) coef[0] = int16_t(coef[0] | (1 << al));
  return true;
}

bool Decoder::DecodeAcFirst(const Scan& scan, const Component& c, int16_t* coef) {
  if (eobRun_ > 0) {
    --eobRun_;
    return true;
  }
  const Huffman& ac = ac_[c.acTable];
  for (int k = scan.ss; k <= scan.se; ++k) {
    if (br_.count < 32) br_.Refill();
    // Short codes with their extra bits in one look-up, as in sequential scans.
    const uint32_t fa = ac.fastAc[br_.bits >> (64 - kFastBits)];
    // An end of band here starts an end-of-band run: the slow path reads it.
    if (fa && !(fa & kFastEob)) {
      k += int(fa >> 8 & 15);
      if (k > scan.se) return false;
      br_.Consume(int(fa & 0xFF));
      coef[kNatural[k]] = int16_t(int16_t(uint16_t(fa >> 16)) * (1 << scan.al));
      continue;
    }
    const int rs = DecodeSymbol(br_, ac);
    if (rs < 0) return false;
    const int r = rs >> 4, s = rs & 15;
    if (s) {
      k += r;
      if (k > scan.se) return false;
      coef[kNatural[k]] = int16_t(ReceiveExtend(br_, s) * (1 << scan.al));
    } else if (r == 15) {
      k += 15;
    } else {
      eobRun_ = (1 << r) - 1;
      if (r) eobRun_ += GetBits(r);
      break;
    }
  }
  return true;
}

// Adds one bit of precision to the coefficients already known in the band
// and places the new ones, which are ±1 at this bit.
bool Decoder::DecodeAcRefine(const Scan& scan, const Component& c, int16_t* coef) {
  const int p1 = 1 << scan.al, m1 = -p1;
  const Huffman& ac = ac_[c.acTable];
  auto refine = [&](int16_t* v) {
    if (GetBits(1) && (*v & p1) == 0) *v = int16_t(*v + (*v >= 0 ? p1 : m1));
  };
  int k = scan.ss;
  if (eobRun_ == 0) {
    for (; k <= scan.se; ++k) {
      const int rs = DecodeSymbol(br_, ac);
      if (rs < 0) return false;
      int r = rs >> 4;
      int value = 0;
      if (rs & 15) {
        value = GetBits(1) ? p1 : m1;
      } else if (r != 15) {
        eobRun_ = 1 << r;
        if (r) eobRun_ += GetBits(r);
        break;
      }
      // Skip r zero coefficients, refining the non-zero ones passed over.
      for (; k <= scan.se; ++k) {
        int16_t* v = coef + kNatural[k];
        if (*v != 0) {
          refine(v);
        } else if (--r < 0) {
          break;
        }
      }
      if (value) {
        if (k > scan.se) return false;
        coef[kNatural[k]] = int16_t(value);
      }
    }
  }
  if (eobRun_ > 0) {
    for (; k <= scan.se; ++k) {
      int16_t* v = coef + kNatural[k];
      if (*v != 0) refine(v);
    }
    --eobRun_;
  }
  return true;
}

bool Decoder::DecodeBufferedBlock(const Scan& scan, Component& c, int16_t* coef) {
  if (!progressive_) {
    uint8_t hasAc;
    return DecodeBlock(c, coef, &hasAc);
  }
  if (scan.ss == 0) return scan.ah == 0 ? DecodeDcFirst(c, coef, scan.al) : DecodeDcRefine(coef, scan.al);
  return scan.ah == 0 ? DecodeAcFirst(scan, c, coef) : DecodeAcRefine(scan, c, coef);
}

// One scan into the coefficient store; `next` gets the position after its
// data.
JpegStatus Decoder::DecodeBufferedScan(const Scan& scan, size_t pos, size_t* next) {
  for (int i = 0; i < scan.count; ++i) {
    Component& c = comps_[size_t(scan.comps[i])];
    // The quantisation table in force at a component's first scan is the
    // one its picture is made with, later tables notwithstanding.
    if (!c.quantLatched) {
      for (int k = 0; k < 64; ++k) c.q[k] = int16_t(quant_[c.quant][k]);
      c.quantLatched = true;
    }
    c.dcPred = 0;
    if (progressive_)
      for (int k = scan.ss; k <= std::min(scan.se, 9); ++k) c.coefBits[k] = scan.al;
  }
  // A component whose blocks become one sample each (at 1/8, all but
  // subsampled colour, which takes a larger transform instead of upsampling)
  // uses its DC terms alone: its AC scans, most of a progressive file's data,
  // cannot change the picture and are passed over unread. Damage in them
  // goes unnoticed at this size.
  if (progressive_ && scan.ss > 0 && comps_[size_t(scan.comps[0])].blockSize == 1) {
    *next = pos;
    ++scansDone_;
    return JpegStatus::kDecoded;
  }
  br_.p = data_ + pos;
  br_.end = data_ + size_;
  br_.Reset();
  nextRestart_ = 0;
  sinceRestart_ = 0;
  eobRun_ = 0;
  auto restartDue = [&]() {
    if (restartInterval_ && sinceRestart_ == restartInterval_) {
      if (!Restart()) return false;
      sinceRestart_ = 0;
    }
    ++sinceRestart_;
    return true;
  };
  if (scan.count == 1) {
    // One component alone: its blocks in raster order, each block an MCU.
    Component& c = comps_[size_t(scan.comps[0])];
    for (int by = 0; by < c.blocksH; ++by) {
      for (int bx = 0; bx < c.blocksW; ++bx) {
        if (!restartDue() || !DecodeBufferedBlock(scan, c, BlockAt(c, bx, by))) return JpegStatus::kBroken;
      }
      if (br_.Overran()) return JpegStatus::kBroken;
    }
  } else {
    for (int my = 0; my < mcusY_; ++my) {
      for (int mx = 0; mx < mcusX_; ++mx) {
        if (!restartDue()) return JpegStatus::kBroken;
        for (int i = 0; i < scan.count; ++i) {
          Component& c = comps_[size_t(scan.comps[i])];
          for (int by = 0; by < c.v; ++by)
            for (int bx = 0; bx < c.h; ++bx)
              if (!DecodeBufferedBlock(scan, c, BlockAt(c, mx * c.h + bx, my * c.v + by))) return JpegStatus::kBroken;
        }
      }
      if (br_.Overran()) return JpegStatus::kBroken;
    }
  }
  if (br_.Overran()) return JpegStatus::kBroken;
  // Carry on from the first byte not yet loaded; the segment walk skips
  // what is left of this scan's data.
  *next = size_t(br_.p - data_);
  ++scansDone_;
  return JpegStatus::kDecoded;
}

JpegStatus Decoder::FinishBuffered(PixelBuffer& out) {
  if (progressive_) {
    // A file whose scans never bring some of the low frequencies to full
    // precision is shown by the common decoders with their block smoothing,
    // which this decoder does not have: the system codec does it.
    bool anyDc = true, coarse = false;
    for (const Component& c : comps_) {
      anyDc = anyDc && c.coefBits[0] >= 0;
      for (int k = 1; k < 10; ++k) coarse = coarse || c.coefBits[k] != 0;
    }
    if (anyDc && coarse) return JpegStatus::kNotHandled;
  }
  for (int my = 0; my < mcusY_; ++my) {
    TransformRow(my, store_.Row(my), nullptr);
    if (my > 0) EmitMcuRow(my - 1, out);
  }
  EmitMcuRow(mcusY_ - 1, out);
  return JpegStatus::kDecoded;
}

bool Decoder::ReadSize(int* width, int* height) {
  if (!LooksLikeJpeg(data_, size_)) return false;
  size_t pos = 2;
  for (;;) {
    while (pos < size_ && data_[pos] != 0xFF) ++pos;
    while (pos < size_ && data_[pos] == 0xFF) ++pos;
    if (pos >= size_) return false;
    const int marker = data_[pos++];
    if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return false;
    size_t len = 0;
    if (!ReadSegmentLength(&pos, &len)) return false;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (len < 7) return false;
      *height = data_[pos + 3] << 8 | data_[pos + 4];
      *width = data_[pos + 5] << 8 | data_[pos + 6];
      return *width > 0 && *height > 0;
    }
    pos += len;
  }
}

JpegStatus Decoder::Run(PixelBuffer& out) {
  if (!LooksLikeJpeg(data_, size_)) return JpegStatus::kBroken;
  size_t pos = 2;
  for (;;) {
    // Writers leave stray bytes between segments, and a scan passed over
    // leaves its data: skip to the next marker.
    if (pos < size_ && data_[pos] != 0xFF) {
      const void* ff = std::memchr(data_ + pos, 0xFF, size_ - pos);
      pos = ff ? size_t(static_cast<const uint8_t*>(ff) - data_) : size_;
    }
    while (pos < size_ && data_[pos] == 0xFF) ++pos;
    if (pos >= size_) return JpegStatus::kBroken;
    const int marker = data_[pos++];
    if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
    if (marker == 0xD9 && scansDone_ > 0) return FinishBuffered(out);
    if (marker == 0xD8 || marker == 0xD9) return JpegStatus::kBroken;  // no scan before the end
    size_t len = 0;
    if (!ReadSegmentLength(&pos, &len)) return JpegStatus::kBroken;
    const uint8_t* body = data_ + pos + 2;
    const size_t bodyLen = len - 2;
    JpegStatus st = JpegStatus::kDecoded;
    switch (marker) {
      case 0xC0:
      case 0xC1:
      case 0xC2:
        progressive_ = marker == 0xC2;
        st = ParseFrame(body, bodyLen);
        break;
      case 0xC3: case 0xC5: case 0xC6: case 0xC7:
      case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
        return JpegStatus::kNotHandled;
      case 0xC4:
        if (!ParseHuffman(body, bodyLen)) return JpegStatus::kBroken;
        break;
      case 0xDB:
        if (!ParseQuant(body, bodyLen)) return JpegStatus::kBroken;
        break;
      case 0xDD:
        if (bodyLen < 2) return JpegStatus::kBroken;
        restartInterval_ = body[0] << 8 | body[1];
        break;
      case 0xE0:
        if (bodyLen >= 5 && std::memcmp(body, "JFIF\0", 5) == 0) jfif_ = true;
        break;
      case 0xEE:
        if (bodyLen >= 12 && std::memcmp(body, "Adobe", 5) == 0) adobeTransform_ = body[11];
        break;
      case 0xDA: {
        Scan scan;
        st = ParseScan(body, bodyLen, &scan);
        if (st != JpegStatus::kDecoded) return st;
        bool inFrameOrder = scan.count == int(comps_.size());
        for (int i = 0; i < scan.count && inFrameOrder; ++i) inFrameOrder = scan.comps[i] == i;
        // The common case streams: one scan with every component, row by row.
        if (!buffered_ && !progressive_ && inFrameOrder) return DecodeScan(pos + len, out);
        // Real files have a dozen scans or so; a flood of them only costs time.
        if (scansDone_ >= kMaxScans) return JpegStatus::kBroken;
        if (!buffered_) {
          st = StartBuffered(pos + len, out);
          if (st != JpegStatus::kDecoded) return st;
        }
        st = DecodeBufferedScan(scan, pos + len, &pos);
        if (st != JpegStatus::kDecoded) return st;
        continue;
      }
      default:
        break;  // APPn, COM and the like
    }
    if (st != JpegStatus::kDecoded) return st;
    pos += len;
  }
}

}  // namespace

bool LooksLikeJpeg(const uint8_t* data, size_t size) {
  return size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

bool ReadJpegSize(const uint8_t* data, size_t size, int* width, int* height) {
  Decoder decoder(data, size, 1);
  return decoder.ReadSize(width, height);
}

int JpegScaleFor(int width, int height, int wantWidth, int wantHeight) {
  int scale = 1;
  if (width <= 0 || height <= 0 || wantWidth <= 0 || wantHeight <= 0) return scale;
  while (scale < 8 && (width + 2 * scale - 1) / (2 * scale) >= wantWidth &&
         (height + 2 * scale - 1) / (2 * scale) >= wantHeight)
    scale *= 2;
  return scale;
}

JpegStatus DecodeJpegScaled(const uint8_t* data, size_t size, int scale, PixelBuffer& out) {
  out.Clear();
  if (scale != 1 && scale != 2 && scale != 4 && scale != 8) return JpegStatus::kBroken;
  JpegStatus st;
  try {
    // On the heap: its eight Huffman tables take about 50 KB, too much for
    // the stack of whatever thread calls this.
    const auto decoder = std::make_unique<Decoder>(data, size, scale);
    st = decoder->Run(out);
  } catch (...) {
    st = JpegStatus::kBroken;
  }
  if (st != JpegStatus::kDecoded) out.Clear();
  return st;
}

JpegStatus DecodeJpeg(const uint8_t* data, size_t size, PixelBuffer& out) {
  return DecodeJpegScaled(data, size, 1, out);
}

JpegStatus DecodeJpegToCover(const uint8_t* data, size_t size, int wantWidth, int wantHeight, PixelBuffer& out) {
  int width = 0, height = 0;
  const int scale = ReadJpegSize(data, size, &width, &height) ? JpegScaleFor(width, height, wantWidth, wantHeight) : 1;
  return DecodeJpegScaled(data, size, scale, out);
}

}  // namespace backlume
