#include "ombrel/base.h"

namespace ombrel {

int CMxBase::ckPushDef() {
  m_defStack.push_back(m_def);
  return 1;
}

int CMxBase::ckPopDef() {
  if (m_defStack.empty()) return 0;
  m_def = m_defStack.back();
  m_defStack.pop_back();
  return 1;
}

}  // namespace ombrel
