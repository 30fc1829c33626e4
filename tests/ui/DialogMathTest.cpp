/*
 * Checks the dialog helpers that need no windows: fade opacity per tick, splash alpha per counter,
 * preview sizing, the file-count label, playlist save names and splitting the open-file dialog's
 * name buffer. RunFade steps a fresh FadeState with AdvanceFade until it reports anything but
 * Continue and returns each opacity it saw. Most tests are table-driven, with the expected numbers
 * written out.
 */
#include "ui/DialogMath.h"

#include <gtest/gtest.h>

#include <vector>

using namespace backlume;

namespace {

std::vector<int> RunFade(bool out, FadeResult* last) {
  FadeState state;
  state.fadingOut = out;
  std::vector<int> levels;
  // Capped at 100 ticks. A fade that never ends leaves `last` unchanged and returns 100 levels,
  // which fails the size checks.
  for (int i = 0; i < 100; ++i) {
    FadeTick tick = AdvanceFade(state);
    levels.push_back(tick.opacity);
    if (tick.result != FadeResult::Continue) {
      *last = tick.result;
      break;
    }
  }
  return levels;
}

}  // namespace

TEST(Fade, FadeInRisesOverFortyTicksThenTurnsOpaque) {
  FadeResult last = FadeResult::Continue;
  std::vector<int> levels = RunFade(false, &last);
  ASSERT_EQ(levels.size(), 40u);
  EXPECT_EQ(last, FadeResult::Opaque);
  // These match floor(255 · k / 40) for tick k: 255 · 3 / 40 = 19.1 gives 19, and tick 39 gives
  // 248.6, which becomes 248.
  EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + 4), (std::vector<int>{6, 12, 19, 25}));
  EXPECT_EQ(levels[38], 248);
  EXPECT_EQ(levels[39], 255);
}

TEST(Fade, FadeOutFallsToZeroAndFinishes) {
  FadeResult last = FadeResult::Continue;
  std::vector<int> levels = RunFade(true, &last);
  ASSERT_EQ(levels.size(), 40u);
  EXPECT_EQ(last, FadeResult::Finished);
  // The fade-out mirrors the fade-in: floor(255 · (40 − k) / 40), so tick 1 gives 248.6, which
  // becomes 248.
  EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + 3), (std::vector<int>{248, 242, 235}));
  EXPECT_EQ(levels[38], 6);
  EXPECT_EQ(levels[39], 0);
}

TEST(Fade, ClosingDuringFadeInRestartsFromTheTop) {
  FadeState state;
  StartFadeIn(state);
  for (int i = 0; i < 5; ++i) AdvanceFade(state);
  StartFadeOut(state);
  // Five ticks in, the opacity would be 31, but the fade-out starts from full and its first tick
  // gives 248.
  EXPECT_EQ(AdvanceFade(state).opacity, 248);
}

// The dialogs ignore OK and Cancel exactly while this holds.
TEST(Fade, FadingOutOnlyWhileAFadeOutRuns) {
  FadeState state;
  EXPECT_FALSE(IsFadingOut(state));
  StartFadeIn(state);
  AdvanceFade(state);
  EXPECT_FALSE(IsFadingOut(state));
  for (int i = 0; i < 100 && AdvanceFade(state).result == FadeResult::Continue; ++i) {
  }
  EXPECT_FALSE(state.running);  // opaque: the fade-in has ended
  EXPECT_FALSE(IsFadingOut(state));

  StartFadeOut(state);
  EXPECT_TRUE(IsFadingOut(state));
  FadeResult result = FadeResult::Continue;
  for (int i = 0; i < 100 && result == FadeResult::Continue; ++i) {
    result = AdvanceFade(state).result;
    EXPECT_EQ(IsFadingOut(state), result == FadeResult::Continue) << "tick " << i;
  }
  EXPECT_EQ(result, FadeResult::Finished);

  // Heading out but stopped (the dialog was destroyed first).
  state = {};
  // fadingOut alone is not enough: without running, IsFadingOut is false.
  state.fadingOut = true;
  EXPECT_FALSE(IsFadingOut(state));
}

TEST(Fade, SplashAlphaHoldsAt254AndJumpsTo210) {
  struct Case {
    int counter;
    int alpha;
  };
  // The rise follows counter · 255 / 400 (10 gives 6, 390 gives 248), capped at 254 from 400
  // through 1660. It falls mirrored as (2000 − counter) · 255 / 400: 1670 gives 210.4, hence the
  // jump from 254, and 2000 gives 0.
  const Case cases[] = {{10, 6},     {20, 12},    {390, 248},  {400, 254}, {410, 254}, {1000, 254},
                        {1660, 254}, {1670, 210}, {1680, 204}, {1990, 6},  {2000, 0}};
  for (const Case& c : cases) EXPECT_EQ(SplashAlpha(c.counter), c.alpha) << "counter " << c.counter;
}

TEST(Preview, KeepsProportionsAndEnlargesSmallPictures) {
  struct Case {
    int w, h, boxW, boxH, wantW, wantH;
  };
  // The scale is the smaller of the two box ratios. For 400×100 in 200×120 that is 0.5, giving
  // 200×50. For 50×50 it is 2.4, giving 120×120. Any zero dimension gives 0×0.
  const Case cases[] = {
      {400, 100, 200, 120, 200, 50},   // wide: full width, centred vertically
      {100, 400, 200, 120, 30, 120},   // tall: full height
      {50, 50, 200, 120, 120, 120},    // small square enlarged
      {200, 120, 200, 120, 200, 120},  // exact fit
      {0, 100, 200, 120, 0, 0},        // nothing to show
      {400, 100, 0, 120, 0, 0},
  };
  for (const Case& c : cases) {
    Size2 s = PreviewSize(c.w, c.h, c.boxW, c.boxH);
    EXPECT_EQ(s.width, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.wantH) << c.w << "x" << c.h;
  }
}

TEST(Texts, CountLabelHasNoSingular) {
  EXPECT_EQ(FileCountLabel(0), "0\nFiles");
  EXPECT_EQ(FileCountLabel(1), "1\nFiles");
  EXPECT_EQ(FileCountLabel(1234), "1234\nFiles");
}

TEST(Texts, SaveNameGetsPlsUnlessItHoldsOne) {
  EXPECT_EQ(PlaylistSaveName("C:\\lists\\summer"), "C:\\lists\\summer.pls");
  EXPECT_EQ(PlaylistSaveName("C:\\lists\\summer.PLS"), "C:\\lists\\summer.PLS");
  // Any ".pls" in the path, in any case and even in a folder name, suppresses the added extension.
  // Other extensions such as .m3u are kept and get .pls appended.
  EXPECT_EQ(PlaylistSaveName("C:\\my.pls.d\\summer"), "C:\\my.pls.d\\summer");
  EXPECT_EQ(PlaylistSaveName("C:\\lists\\summer.m3u"), "C:\\lists\\summer.m3u.pls");
}

TEST(OpenDialogNames, SingleAndMultipleSelections) {
  std::u16string single = u"C:\\pics\\a.jpg";
  single.push_back(u'\0');
  single.push_back(u'\0');
  // The offset follows the open-file dialog's file-offset convention. For one name it points
  // inside the path, after its last backslash. For several it points just past the folder's
  // terminating NUL (7 characters + 1 = 8). Anything after the double NUL is ignored.
  EXPECT_EQ(SplitOpenDialogNames(single, 8), (std::vector<std::u16string>{u"C:\\pics\\a.jpg"}));

  std::u16string multi(u"C:\\pics\0a.jpg\0b.png\0\0junk", 26);
  EXPECT_EQ(SplitOpenDialogNames(multi, 8),
            (std::vector<std::u16string>{u"C:\\pics\\a.jpg", u"C:\\pics\\b.png"}));

  // A root folder already ends in its separator.
  std::u16string root(u"C:\\\0a.jpg\0b.jpg\0\0", 17);
  EXPECT_EQ(SplitOpenDialogNames(root, 4), (std::vector<std::u16string>{u"C:\\a.jpg", u"C:\\b.jpg"}));
}

TEST(OpenDialogNames, OddBuffersGiveNothingOrStayInside) {
  // Offset 0 on an all-NUL buffer yields no names.
  EXPECT_TRUE(SplitOpenDialogNames(std::u16string(4, u'\0'), 0).empty());
  // An offset past the buffer and an unterminated last name stay in bounds.
  std::u16string cut(u"C:\\p\0abc", 8);
  EXPECT_TRUE(SplitOpenDialogNames(cut, 50).empty());
  // Offset 5 joins folder "C:\p" and the last name "abc", even though the buffer ends without a
  // NUL.
  EXPECT_EQ(SplitOpenDialogNames(cut, 5), (std::vector<std::u16string>{u"C:\\p\\abc"}));
}
