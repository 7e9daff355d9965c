// The conversion steps of the table, category, space and text modules.
#include "convert/categories.h"
#include "convert/space_layers.h"
#include "convert/steps.h"
#include "convert/tables.h"
#include "convert/texts.h"

namespace tessaly {

// Plain assignments make a repeated call harmless, but each call also overwrites a step that a
// test put in earlier, so replacements must come after it.
void installTableAndTextSteps() {
  ConvertSteps& s = convertSteps();
  s.addLinetypesFromSettings = addLinetypesFromSettings;
  s.addLayersFromSettings = addLayersFromSettings;
  s.addStylesFromSettings = addStylesFromSettings;
  s.renameOrReassignLinetypes = renameOrReassignLinetypes;
  s.renameOrReassignLayers = renameOrReassignLayers;
  s.renameOrReassignStyles = renameOrReassignStyles;
  s.reassignFontsAll = reassignFontsAll;
  s.setFontsByStyle = setFontsByStyle;
  s.reassignColours = reassignColours;
  s.assignLayerByCategory = assignLayerByCategory;
  s.assignColourByCategory = assignColourByCategory;
  s.applyLtscaleOverride = applyLtscaleOverride;
  s.sortLayers = sortLayers;
  s.selectSpace = selectSpace;
  s.unfitTexts = unfitTexts;
  s.magnifyTexts = magnifyTexts;
  s.adjustTextWidths = adjustTextWidths;
  // createDerivedStyles skips texts whose style field is not present; they get a derived style
  // only if this step has run before it.
  s.ensureTextStyles = ensureTextStyles;
  s.createDerivedStyles = createDerivedStyles;
}

namespace {
// The comma expression runs the installer for its effect and yields true for the constant.
const bool gTableAndTextStepsInstalled = (installTableAndTextSteps(), true);
}

}  // namespace tessaly
