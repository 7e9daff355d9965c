// The INSERT explosions the settings ask for, by scale class of the reference.
#pragma once

namespace tessaly {

// Three passes, BLKCNV_GENERAL, BLKCNV_DISTORT and BLKCNV_MIRROR (scale classes
// 1, 2, 3): a value of 1 or 2 explodes the INSERTs of that class in that mode
// (1 also moves entities on layer "0" to the INSERT's layer), 0 leaves them.
// A stop request is seen after each pass.
void convertInsertsBySettings(int skipPaperSpace);

}  // namespace tessaly
