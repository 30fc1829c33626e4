#pragma once
// Arithmetic shared by the dialogs: fades, the splash alpha, the preview
// size, list texts. Portable (no <windows.h>) so it is tested natively.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace backlume {

// Every fade steps its counter by 10 per 10-ms tick and scales it by the
// single-precision 0.0025 (slightly below 0.0025, which is why a fade-in
// peaks at 254 before the final 255).
constexpr int kFadeStep = 10;
constexpr int kFadeLength = 400;

// counter * 0.0025f * 255 in extended precision, truncated toward zero.
int FadeLevel(int counter);

struct FadeState {
  int counter = 0;
  bool fadingOut = false;
  bool running = false;  // its timer is ticking
};

enum class FadeResult {
  Continue,   // apply `opacity`, keep ticking
  Opaque,     // fade-in finished: apply `opacity` (255) and stop the timer
  Finished,   // fade-out finished: apply `opacity` (0) and end the dialog
};

struct FadeTick {
  FadeResult result;
  int opacity;
};

// One WM_TIMER of a dialog fade: advances the counter and says what to do.
// A fade that ends (Opaque, Finished) is no longer running.
FadeTick AdvanceFade(FadeState& state);

// A fade-in from transparent.
void StartFadeIn(FadeState& state);
// Turns the fade toward transparency from wherever it stands; the next tick
// is the first step down from opaque.
void StartFadeOut(FadeState& state);

// A dialog fading away is as good as closed: it takes no more commands, and
// a second OK or Cancel must not start another ending.
bool IsFadingOut(const FadeState& state);

// Alpha of the splash screen after its elapsed-time counter reached
// `counter` ms: rises to 254 over 400 ms, holds, then (anchored at 1600 but
// applied only above 1665) falls to 0 at 2000.
int SplashAlpha(int counter);
constexpr int kSplashDuration = 2000;

struct Size2 {
  int width;
  int height;
};
// Preview size of a picture in a box, keeping its proportions; small
// pictures are enlarged. Zero-sized input gives 0 x 0.
Size2 PreviewSize(int imageW, int imageH, int boxW, int boxH);

// "<n>\nFiles" for the image selection dialog's count label.
std::string FileCountLabel(size_t count);

// The save-list name: ".pls" appended unless the name already holds ".pls"
// anywhere, ignoring case.
std::string PlaylistSaveName(const std::string& chosen);

// Splits the name buffer of a multiple-selection open dialog. `buffer` is the
// whole buffer (embedded zeros included), `fileOffset` the record's
// nFileOffset. When fileOffset lies beyond the first string, that string is
// the folder and the names from fileOffset on are joined to it; otherwise the
// first string is the single chosen path.
std::vector<std::u16string> SplitOpenDialogNames(std::u16string_view buffer, size_t fileOffset);

}  // namespace backlume
