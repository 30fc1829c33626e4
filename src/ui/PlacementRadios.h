#pragma once
// The configuration dialog's placement radio buttons and the PaperOrient
// each one stands for.
#include "settings/PaperOrient.h"

// The button to check for a stored placement; unknown numbers show Fit.
int PlacementRadioFor(PaperOrient orient);

struct PlacementRadio {
  int id;
  PaperOrient orient;
};
// In the order the commit asks them.
extern const PlacementRadio kPlacementRadios[5];

// The placement of the first checked button, asked through `isChecked`
// (control id -> checked); `current` when none is checked.
template <typename IsChecked>
PaperOrient PlacementFromRadios(IsChecked isChecked, PaperOrient current) {
  for (const PlacementRadio& radio : kPlacementRadios)
    if (isChecked(radio.id)) return radio.orient;
  return current;
}
