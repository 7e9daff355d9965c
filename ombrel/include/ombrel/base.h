// The parts of the drawing database that entities read while they load and save their
// defaults and choose their pens: the current default record with its stack, the
// environment's display flags and pen tables, and the current layer.
#pragma once

#include <cstdint>
#include <vector>

#include "ombrel/defaults.h"
#include "ombrel/entgrp.h"
#include "ombrel/env.h"

namespace ombrel {

#pragma pack(push, 1)
// One layer: hidden flag, name, and whether entities lie on it.
struct CMxLayer {
  std::uint8_t m_hidden = 0;
  char m_name[41] = {};
  std::uint8_t m_inUse = 0;
};
#pragma pack(pop)

// The layer table of a drawing: layer i (0..254) is layer number i + 1.
class CMxPicInfo {
 public:
  static constexpr int kLayers = 255;
  std::uint8_t ckGetDefLayer() const { return m_defLayer; }
  void ckSetDefLayer(std::uint16_t layer) { m_defLayer = static_cast<std::uint8_t>(layer); }
  // 0, nothing changed, for an index outside 0..254.
  int ckSetLayerDisp(int index, int on);
  int ckIsTheLayerDisp(int index) const { return index >= 0 && index < kLayers && m_layers[index].m_hidden == 0; }
  int ckGetAllLayerDispFlag() const;

  CMxLayer m_layers[kLayers];
  std::uint8_t m_defLayer = 1;
};

class CMxBase : public CMxEntGrp {
 public:
  CMxBase() { m_pBase = this; }

  // Appends a copy of the current record to the stack; 1.
  int ckPushDef();
  // Copies the last saved record back and removes it; 0 when the stack is empty.
  int ckPopDef();
  CMxDef* ckGetDef() { return &m_def; }

  CMxDef m_def;
  std::vector<CMxDef> m_defStack;
  double m_valueScale = 1.0;
  CMxEnv m_env;
  CMxPicInfo m_picInfo;
  // The file revision (8 for a drawing made afresh); images count in the regions only at 8.
  int m_revision = 8;
  // Nesting of entity updates; dimensions recompute their points while it is above 0.
  int m_updateDepth = 0;
};

}  // namespace ombrel
