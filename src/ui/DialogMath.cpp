/*
 * Fades step a counter and map it through Ramp to an opacity. Going in, the ramp is truncated;
 * going out, it is 255 minus the ramp, clamped at 0. The splash alpha reuses the same curve. The
 * rest sizes previews, labels counts, names playlists and splits open-dialog buffers.
 */
#include "ui/DialogMath.h"

#include "base/Utf.h"

namespace backlume {

namespace {
// The constant has always been a float; keep its exact value.
constexpr float kFadeFactor = 0.0025f;

// How far a fade has come after `counter` ms, 0 to 255, untruncated.
long double Ramp(int counter) {
  return static_cast<long double>(counter) * static_cast<long double>(kFadeFactor) * 255.0L;
}

// The opacity of a fade going down, `ramp` of the way from opaque.
int FallingLevel(long double ramp) {
  long double level = 255.0L - ramp;
  return level < 0 ? 0 : static_cast<int>(level);
}
}  // namespace

int FadeLevel(int counter) { return static_cast<int>(Ramp(counter)); }

FadeTick AdvanceFade(FadeState& state) {
  state.counter += kFadeStep;
  long double x = Ramp(state.counter);
  if (state.fadingOut) {
    // Counter 10 gives 255 - 6.37, so 248. At 400 the level truncates to 0 and the fade finishes.
    int opacity = FallingLevel(x);
    if (opacity > 0) return {FadeResult::Continue, opacity};
    state.running = false;
    return {FadeResult::Finished, opacity};
  }
  // The tick that reaches 400 returns 255 outright, where the ramp alone would give 254.
  if (state.counter < kFadeLength) return {FadeResult::Continue, static_cast<int>(x)};
  state.running = false;
  return {FadeResult::Opaque, 255};
}

void StartFadeIn(FadeState& state) {
  state = {};
  state.running = true;
}

void StartFadeOut(FadeState& state) {
  state.counter = 0;
  state.fadingOut = true;
  state.running = true;
}

bool IsFadingOut(const FadeState& state) { return state.running && state.fadingOut; }

int SplashAlpha(int counter) {
  if (counter <= kFadeLength) return FadeLevel(counter);
  // Counter 1670 gives 255 - 44.6, so 210, and counter 2000 gives 0.
  if (counter > 1665) return FallingLevel(Ramp(counter - 1600));
  return 254;
}

Size2 PreviewSize(int imageW, int imageH, int boxW, int boxH) {
  if (imageW <= 0 || imageH <= 0 || boxW <= 0 || boxH <= 0) return {0, 0};
  float aspect = static_cast<float>(imageW) / static_cast<float>(imageH);
  float boxAspect = static_cast<float>(boxW) / static_cast<float>(boxH);
  // A 400x200 picture in a 100x100 box becomes 100x50, and a 200x400 picture becomes 50x100.
  if (aspect >= boxAspect) return {boxW, static_cast<int>(static_cast<float>(boxW) / aspect)};
  return {static_cast<int>(static_cast<float>(boxH) * aspect), boxH};
}

std::string FileCountLabel(size_t count) { return std::to_string(count) + "\nFiles"; }

std::string PlaylistSaveName(const std::string& chosen) {
  if (ContainsAsciiNoCase(chosen, ".pls")) return chosen;
  return chosen + ".pls";
}

std::vector<std::u16string> SplitOpenDialogNames(std::u16string_view buffer, size_t fileOffset) {
  std::vector<std::u16string> out;
  size_t firstEnd = buffer.find(u'\0');
  if (firstEnd == std::u16string_view::npos) firstEnd = buffer.size();
  std::u16string first(buffer.substr(0, firstEnd));
  if (first.empty()) return out;
  // An offset inside the first string, or just past it, means a single whole path.
  if (fileOffset <= firstEnd) {
    out.push_back(first);
    return out;
  }
  // A root folder ("C:\") already ends in the separator.
  std::u16string prefix = first;
  if (prefix.back() != u'\\') prefix += u'\\';
  size_t pos = fileOffset;
  while (pos < buffer.size()) {
    size_t end = buffer.find(u'\0', pos);
    if (end == std::u16string_view::npos) end = buffer.size();
    // An empty string ends the list.
    if (end == pos) break;
    out.push_back(prefix + std::u16string(buffer.substr(pos, end - pos)));
    pos = end + 1;
  }
  return out;
}

}  // namespace backlume
