/*
 * Maps the configuration dialog's placement radio buttons to PaperOrient values and back again.
 */
#include "ui/PlacementRadios.h"

#include "ui/DialogIds.h"

const PlacementRadio kPlacementRadios[5] = {
    {IDC_CFG_FIT, PaperOrient::kFit},         {IDC_CFG_CENTER, PaperOrient::kCenter},
    {IDC_CFG_TILE, PaperOrient::kTile},       {IDC_CFG_STRETCH, PaperOrient::kStretch},
    {IDC_CFG_FILL, PaperOrient::kFill},
};

int PlacementRadioFor(PaperOrient orient) {
  // The stored value is first passed through KnownPaperOrient; if no button matches the result,
  // Fit's button is returned.
  const PaperOrient known = KnownPaperOrient(orient);
  for (const PlacementRadio& radio : kPlacementRadios)
    if (radio.orient == known) return radio.id;
  return IDC_CFG_FIT;
}
