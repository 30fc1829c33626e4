#pragma once
// Checks that run on a file's first bytes before the system decoder sees
// them, for faults of the decoders Wine ships (and that no Windows codec
// would accept either). No Win32.
#include <cstddef>
#include <cstdint>

namespace backlume {

// True for a GIF whose first image has no colour table at all: Wine's GIF
// decoder dereferences a null palette on it, and there are no colours to
// show anyway. False for anything else, including files too short to tell.
bool GifLacksColourTable(const uint8_t* data, size_t size);

// True for a PNG whose IHDR chunk is malformed or fails its CRC: Wine's PNG
// decoder accepts a corrupt header. False for anything that is not a PNG.
bool PngHeaderCorrupt(const uint8_t* data, size_t size);

}  // namespace backlume

#include <functional>

namespace backlume {

// Reads up to n bytes at offset of the file into out; returns how many it got
// (fewer at the end of the file or on a read error).
using ReadAtFn = std::function<size_t(uint64_t offset, uint8_t* out, size_t n)>;

// The picture size a file's own header claims, read before any system codec
// sees the file: some decoders allocate and decode everything as soon as the
// file is opened, trusting the header (Wine's PNG decoder computes its buffer
// size in 32 bits and crashes on 40000 x 40000; its ICO decoder does the same
// with the PNG or bitmap inside; its GIF decoder reads every frame at once).
struct ClaimedSize {
  // False for formats not read here (the caller asks the codec for the
  // frame size before decoding) and for headers too damaged to tell.
  bool known = false;
  uint64_t width = 0;
  uint64_t height = 0;
};
// PNG (IHDR), GIF (logical screen and first image, the larger of each side),
// BMP (core and info headers), ICO/CUR (the first entry's PNG or bitmap),
// TIFF (first IFD, classic TIFF only), DDS and JPEG (the frame header).
ClaimedSize ReadClaimedSize(const ReadAtFn& readAt);
// True when a known claim is more than we decode: a side of zero or beyond
// kMaxImageSide, or more than kMaxImageBytes of 32-bit pixels.
bool ClaimExceedsLimits(const ClaimedSize& claim);

}  // namespace backlume
