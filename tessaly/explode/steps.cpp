/*
 * Holds the one table of explosion steps, built on first use.
 */
#include "explode/steps.h"

namespace tessaly {

ExplodeSteps& explodeSteps() {
  static ExplodeSteps steps;
  return steps;
}

}  // namespace tessaly
