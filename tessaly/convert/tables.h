// Table changes the settings ask for, on slot 1: layers, linetypes and text
// styles added, renamed (every reference that shares the record's name
// follows) or reassigned (every reference moves to another record), and the
// font files of text styles replaced.
#pragma once

#include <cstdint>
#include <vector>

#include "base/settings.h"

namespace tessaly {

// ADD_LTYPE, ADD_LAY, ADD_STYLE: records that do not exist yet, in use 0.
void addLinetypesFromSettings();
void addLayersFromSettings();
void addStylesFromSettings();

// reassign 0 renames by MOD_LAY / MOD_LTYPE / MOD_STYLE, 1 reassigns by
// CNV_LAY / CNV_LTYPE / CNV_STYLE.
void renameOrReassignLayers(int reassign);
void renameOrReassignLinetypes(int reassign);
void renameOrReassignStyles(int reassign);

// The name ID of the first record of a table (LK_LAYER, LK_LTYPE, LK_STYLE)
// named by each text of element `element` of a settings list, in list order;
// a missing record is created in use (a layer with CONTINUOUS and colour 7).
std::vector<int32_t> resolveTargetRecords(int slot, int listKind, const SettingsList& names, int element);

// FONT_CNV: CNV_FONT1 replaces font files (3), CNV_FONT2 big font files (4) of
// every style; an entry with an empty "from" is the default for styles without one.
void reassignFontsAll();
// FONT_CHG: CHG_FONT1 / CHG_FONT2 set the font file / big font file per style.
void setFontsByStyle();

// Installs the table, category, layer-order, space and text steps into
// convertSteps() (done at load time; the job module calls it as well so that
// a static link keeps these steps).
void installTableAndTextSteps();

}  // namespace tessaly
