// Installs the explosions of fills, groups, multilines, multiline texts,
// tolerances and BYLAYER/BYBLOCK values into the explosion steps.
#pragma once

namespace tessaly {

void installFillAndTextExplosions();

}  // namespace tessaly
