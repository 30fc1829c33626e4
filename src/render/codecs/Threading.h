#pragma once
// How many threads the resampler and the JPEG decoder may use for one picture,
// set once by SetImageThreading (Codecs.h).

#include <cstdint>

namespace backlume {

// At least 1, the calling thread included.
int ImageThreads();
// Runs on the thread that starts helpers; its result goes to each of them.
intptr_t CaptureImageCaller();
// The set-up SetImageThreading was given, run first on a new helper thread.
void InitImageHelperThread(intptr_t caller);

}  // namespace backlume
