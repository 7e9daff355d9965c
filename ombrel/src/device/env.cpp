#include "ombrel/env.h"

namespace ombrel {

CMxEnv::CMxEnv() {
  for (double& w : m_plotPenWd) w = 0.3;
  for (std::uint16_t& w : m_dispPenWd) w = 1;
}

int CMxEnv::kGetEnvTextMode() const {
  if (m_flags & (1u << 26)) return 2;
  return (m_flags >> 25) & 1;
}

void CMxEnv::kSetEnvTextMode(int mode) {
  m_flags &= ~(7u << 24);
  m_flags |= mode == 2 ? 1u << 26 : mode == 1 ? 1u << 25 : 1u << 24;
}

}  // namespace ombrel
