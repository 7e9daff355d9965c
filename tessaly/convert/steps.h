// The steps the conversion job (convertDatabase) calls in other modules: table
// additions and renaming, category assignment, layer order, text adjustments and
// styles, selections, single figures and the paper-space combination. Each
// module installs its own from its .cpp; convertDatabase reaches them through
// requireStep, so a step nobody installed ends the job by name. Tests put their
// own steps in.
#pragma once

#include <functional>

namespace tessaly {

struct ConvertSteps {
  // Table additions (LTYPE_ADD, LAY_ADD, STYLE_ADD).
  std::function<void()> addLinetypesFromSettings;
  std::function<void()> addLayersFromSettings;
  std::function<void()> addStylesFromSettings;
  // reassign 0 renames by the MOD_ list, 1 reassigns by the CNV_ list.
  std::function<void(int reassign)> renameOrReassignLinetypes;
  std::function<void(int reassign)> renameOrReassignLayers;
  std::function<void(int reassign)> renameOrReassignStyles;
  // Fonts of every style (FONT_CNV) and per style (FONT_CHG).
  std::function<void()> reassignFontsAll;
  std::function<void()> setFontsByStyle;
  // Colour to colour, and layer or colour by entity category.
  std::function<void()> reassignColours;
  std::function<void()> assignLayerByCategory;
  std::function<void()> assignColourByCategory;
  // $LTSCALE override, layer order, space selection.
  std::function<void()> applyLtscaleOverride;
  std::function<void()> sortLayers;
  std::function<void()> selectSpace;
  // Text adjustments and styles.
  std::function<void()> unfitTexts;
  std::function<void()> magnifyTexts;
  std::function<void()> adjustTextWidths;
  std::function<void()> ensureTextStyles;
  std::function<void()> createDerivedStyles;
  // Property conversion (CMD_PART blocks) and figure selection (CMD_ALL blocks).
  std::function<void()> convertProperties;
  std::function<void()> selectFigures;
  // The two single-figure passes over one list (LK_BLOCK or LK_ENTITIES) of slot 1.
  std::function<void(int listKind)> convertSingleFigures;
  std::function<void(int listKind)> convertSingleFiguresLate;
  // Sets the dimension-block mark (Cts::dimBlockMark) of every BLOCK record.
  std::function<void(int slot)> markDimensionBlocks;
  // Combines paper space and model space.
  std::function<void(int slot)> combineSpaces;
};

ConvertSteps& convertSteps();

}  // namespace tessaly
