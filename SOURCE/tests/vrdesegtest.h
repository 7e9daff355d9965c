// Test support of the desegmentation tests.
#pragma once

#include <vector>

#include "vrstruct.h"

namespace vrtest {

// The filled owner slots of a pixel-form link.
inline std::vector<V_Record*> OwnersOf(const V_Record* r) {
  std::vector<V_Record*> out;
  for (V_Record* o : r->u.link.owner) {
    if (o != nullptr) out.push_back(o);
  }
  return out;
}

}  // namespace vrtest
