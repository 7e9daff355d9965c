/*
 * Builds the one shared step table on first use, even during static initialisation.
 */
#include "convert/steps.h"

namespace tessaly {

ConvertSteps& convertSteps() {
  static ConvertSteps steps;
  return steps;
}

}  // namespace tessaly
