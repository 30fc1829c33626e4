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
