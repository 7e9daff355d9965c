// What every undo record of the document reaches: its kind, the document, the figure
// list, the current raster layer, and the flag changes of a finished undo or redo step.
#pragma once

#include "app/document.h"
#include "app/undo.h"

namespace quillarc {

class UndoRecordBase : public CUndoRecord {
 public:
  UndoRecordBase(CUndoManager* manager, int kind) : CUndoRecord(manager), m_kind(kind) {}
  int GetKind() const override { return m_kind; }

 protected:
  CImgPDoc& Doc() const { return *m_manager->m_doc; }
  CFigGroup& List() const { return *m_manager->m_figures; }
  CRasterLayer* Layer() const { return m_manager->m_layer; }
  // After an undo step: redo offered when the step worked; after a redo step likewise.
  int Undone(int redo) const {
    m_manager->m_undo1 = 0;
    m_manager->m_redo1 = redo ? 1 : 0;
    return redo;
  }
  int Redone(int undo) const {
    m_manager->m_redo1 = 0;
    m_manager->m_undo1 = undo ? 1 : 0;
    return undo;
  }

  int m_kind;
};

}  // namespace quillarc
