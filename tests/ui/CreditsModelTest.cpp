#include "ui/CreditsModel.h"

#include <gtest/gtest.h>

using namespace backlume;

TEST(CrtRandom, MatchesTheRuntimeSequenceForSeed69) {
  CrtRandom r(69);
  EXPECT_EQ(r.Next(), 263);
  EXPECT_EQ(r.Next(), 28463);
  EXPECT_EQ(r.Next(), 8682);
}

TEST(Credits, StarFieldIsTheSameOnEveryStart) {
  CreditsModel model;
  model.Start(298, 96);
  ASSERT_EQ(model.Stars().size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(model.Stars()[i].size(), 25u + i);
  EXPECT_EQ(model.Stars()[0][0].x, 263.0f);
  EXPECT_EQ(model.Stars()[0][0].y, 47.0f);  // 28463 % 96
  EXPECT_EQ(model.Stars()[0][1].x, 40.0f);  // 8682 % 298
  EXPECT_EQ(model.Stars()[0][1].y, 21.0f);  // 24405 % 96

  model.Advance(5.0f);
  CreditsModel again;
  again.Start(298, 96);
  model.Start(298, 96);
  for (int i = 0; i < 4; ++i)
    for (size_t s = 0; s < again.Stars()[i].size(); ++s) {
      EXPECT_EQ(model.Stars()[i][s].x, again.Stars()[i][s].x);
      EXPECT_EQ(model.Stars()[i][s].y, again.Stars()[i][s].y);
    }
  EXPECT_EQ(model.LayerGrey(0), 255);
  EXPECT_EQ(model.LayerGrey(3), 105);
}

TEST(Credits, FrontStarsDriftFasterThanBackStarsAndWrapAround) {
  CreditsModel model;
  model.Start(298, 96);
  Star front = model.Stars()[0][0];
  Star back = model.Stars()[3][0];
  model.Advance(2.0f);
  EXPECT_FLOAT_EQ(model.Stars()[0][0].x, front.x - 3.0f);  // 1.5 units per step
  EXPECT_FLOAT_EQ(model.Stars()[3][0].x, back.x - 1.0f);   // 0.5 units per step
  EXPECT_FLOAT_EQ(model.Stars()[0][0].y, front.y);

  // Far enough to push every star off the left edge at least once: all come
  // back inside the panel.
  for (int i = 0; i < 50; ++i) model.Advance(7.0f);
  for (const auto& layer : model.Stars())
    for (const Star& s : layer) {
      EXPECT_GE(s.x, 0.0f);
      EXPECT_LE(s.x, 298.0f);
      EXPECT_GE(s.y, 0.0f);
      EXPECT_LE(s.y, 96.0f);
    }
}

TEST(Credits, LinesStartBelowThePanelAndWrapWithUnchangedSpacing) {
  CreditsModel model;
  model.lineGap = 0;
  for (int i = 0; i < 5; ++i) model.AddLine("line " + std::to_string(i));
  model.Start(298, 96);
  ASSERT_EQ(model.Lines().size(), 5u);
  EXPECT_EQ(model.Lines()[0].y, 96.0f);
  EXPECT_EQ(model.Lines()[4].y, 96.0f + 4 * 30);

  // One step of 1 moves text up 0.5; 252 steps bring line 0 to -30.
  for (int i = 0; i < 252; ++i) model.Advance(1.0f);
  // Its band has left the top: it moved down by 96 + 30 * 5.
  EXPECT_FLOAT_EQ(model.Lines()[0].y, -30.0f + 96.0f + 150.0f);
  EXPECT_FLOAT_EQ(model.Lines()[1].y, 0.0f);
  // The list comes round as it first came in: a blank panel's height, then
  // line 0 one line below where the last line's band ends.
  EXPECT_FLOAT_EQ(model.Lines()[0].y - model.Lines()[4].y, 96.0f + 30.0f);
}
