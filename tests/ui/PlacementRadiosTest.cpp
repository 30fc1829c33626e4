#include "ui/PlacementRadios.h"

#include <gtest/gtest.h>

#include "ui/DialogIds.h"

namespace {

TEST(PlacementRadios, EachStoredNumberChecksItsButtonAndCommitsBack) {
  struct Row {
    int32_t stored;
    int radio;
    int32_t committed;
  };
  const Row rows[] = {
      {0, IDC_CFG_CENTER, 0}, {1, IDC_CFG_TILE, 1}, {2, IDC_CFG_STRETCH, 2}, {3, IDC_CFG_FILL, 3},
      {10, IDC_CFG_FIT, 10},
      {5, IDC_CFG_FIT, 10},  // unknown numbers show Fit and OK stores 10
      {-7, IDC_CFG_FIT, 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.stored);
    const PaperOrient stored = static_cast<PaperOrient>(r.stored);
    const int radio = PlacementRadioFor(stored);
    EXPECT_EQ(radio, r.radio);
    PaperOrient committed = PlacementFromRadios([radio](int id) { return id == radio; }, stored);
    EXPECT_EQ(ToStored(committed), r.committed);
  }
}

TEST(PlacementRadios, NoButtonCheckedKeepsTheField) {
  EXPECT_EQ(PlacementFromRadios([](int) { return false; }, PaperOrient::kTile), PaperOrient::kTile);
  EXPECT_EQ(ToStored(PlacementFromRadios([](int) { return false; }, static_cast<PaperOrient>(5))), 5);
}

TEST(PlacementRadios, FitWinsWhenSeveralAreChecked) {
  // The group keeps one checked; should a template ever break the group, the
  // commit still takes them in the order Fit, Center, Tile, Stretch.
  EXPECT_EQ(PlacementFromRadios([](int id) { return id == IDC_CFG_TILE || id == IDC_CFG_FIT; }, PaperOrient::kCenter),
            PaperOrient::kFit);
  EXPECT_EQ(PlacementFromRadios([](int id) { return id == IDC_CFG_TILE || id == IDC_CFG_STRETCH; }, PaperOrient::kFit),
            PaperOrient::kTile);
}

}  // namespace
