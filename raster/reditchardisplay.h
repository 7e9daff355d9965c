// Display functions the character recognition hands its callers: the raster around the
// character, the character's own pixels, the reference pattern of a classifier, and nothing.
#pragma once

#include "r2v/chardisplay.h"

int reditShowCharacterRaster(int width, int height, rastLineDrawFn run);
void reditShowCharacterPoints(int width, int height, rastLineDrawFn run);
void reditShowReferencePattern(int width, int height, rastLineDrawFn run);
void reditShowNothing();

// Makes these the functions of the recognition's display record.
void reditInstallCharDisplay();
