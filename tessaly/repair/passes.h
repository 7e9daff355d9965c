// The two repair passes: the first repairs the drawing just read in slot 0 by
// the rules of its own version, the second repairs slot 1 after a conversion
// by the rules of the target version and tidies its tables for output. Each is
// a fixed sequence of steps with progress values and stop points.
#pragma once

namespace tessaly {

// Both return 0. A stop request at a stop point, or a step nobody installed,
// leaves the job through the fatal exit.
int repairPass1();
int repairPass2(int mode);

// Installs both passes as steps of the read and conversion jobs, the rule
// steps built here, and the VIEWPORT extended data as a step of the entity writer.
void installRepairPasses();

}  // namespace tessaly
