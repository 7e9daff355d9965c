#include "convert/explode_install.h"

#include "convert/explode_groups.h"
#include "convert/explode_solid.h"

namespace tessaly {

void installFillAndTextExplosions() {
  installSolidFill();
  installGroupsToBlocks();
}

}  // namespace tessaly
