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

namespace ombrel {

int CMxPicInfo::ckSetLayerDisp(int index, int on) {
  if (index < 0 || index >= kLayers) return 0;
  m_layers[index].m_hidden = on ? 0 : 1;
  return 1;
}

int CMxPicInfo::ckGetAllLayerDispFlag() const {
  for (const CMxLayer& l : m_layers)
    if (l.m_hidden == 1) return 1;
  return 0;
}

}  // namespace ombrel
