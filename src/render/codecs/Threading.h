#pragma once
// How many threads the resampler and the JPEG decoder may use for one picture,
// set once by SetImageThreading (Codecs.h).

namespace backlume {

// At least 1, the calling thread included.
int ImageThreads();
// The set-up SetImageThreading was given, run on a new helper thread.
void InitImageHelperThread();

}  // namespace backlume
