/*
 * Runs the installers of the single explosions from one function, so another explosion is hooked
 * in by adding its installer call to this list.
 */
#include "convert/explode_install.h"

#include "convert/by_values.h"
#include "convert/explode_groups.h"
#include "convert/explode_hatch.h"
#include "convert/explode_mline.h"
#include "convert/explode_mtext.h"
#include "convert/explode_solid.h"
#include "convert/explode_tolerance.h"

namespace tessaly {

void installFillAndTextExplosions() {
  installSolidFill();
  installGroupsToBlocks();
  installMlineExplosion();
  installToleranceExplosion();
  installHatchExplosion();
  installMtextExplosion();
  installByToDirect();
}

}  // namespace tessaly
