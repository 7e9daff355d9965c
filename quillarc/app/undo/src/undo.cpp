/*
 * Runs the single undo record through its life: CreateRecord makes it and takes the state before
 * an operation, FinishRecord takes the state after it and sets what is offered, and Undo and Redo
 * go through RunStep, which also refreshes the document. The record's own steps run inside
 * Guarded, which puts raster and the four offer flags back when a step reports a failure. Records
 * change those flags themselves during undo and redo. HoldRecord and RestoreRecord move the record
 * out and back with copies of its snapshot files.
 */
#include "app/undo.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "app/document.h"
#include "figures/rasterlayer.h"
#include "qbase/files.h"
#include "qbase/tempfiles.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "shell/paths.h"

namespace quillarc {

namespace {

// Also the answer when memory runs out in a step.
constexpr unsigned kMessageUnstable = 50011;

// The images and flags of a layer, copied before a raster step so that a step failing
// part-way can be put back.
struct LayerBackup {
  CRasterLayer* layer = nullptr;
  rastImage image = nullptr;
  rastImage selection = nullptr;
  int hasSelection = 0;
  int empty = 0;
};

void FreeBackups(std::vector<LayerBackup>* backups) {
  for (LayerBackup& b : *backups) {
    rastFreeImage(b.image);
    rastFreeImage(b.selection);
  }
  backups->clear();
}

// A layer already in the list is not copied twice: with the current layer also the source and
// another layer as target, two entries result, not three. A null layer has nothing to copy and
// counts as success.
bool Backup(CRasterLayer* layer, std::vector<LayerBackup>* backups) {
  if (!layer) return true;
  for (const LayerBackup& b : *backups)
    if (b.layer == layer) return true;
  LayerBackup b{layer, nullptr, nullptr, layer->m_hasSelection, layer->m_empty};
  if (layer->m_image && !(b.image = rastCopyImage(layer->m_image))) return false;
  if (layer->m_selImage && !(b.selection = rastCopyImage(layer->m_selImage))) {
    // This entry is not in the list yet, so the caller's FreeBackups would not reach its image.
    rastFreeImage(b.image);
    return false;
  }
  backups->push_back(b);
  return true;
}

// The swap gives the copies to the layer and leaves the failed step's images in the entries, so
// FreeBackups then frees those and not the restored ones.
void Restore(std::vector<LayerBackup>* backups) {
  for (LayerBackup& b : *backups) {
    std::swap(b.layer->m_image, b.image);
    std::swap(b.layer->m_selImage, b.selection);
    b.layer->m_hasSelection = b.hasSelection;
    b.layer->m_empty = b.empty;
  }
  FreeBackups(backups);
}

}  // namespace

CUndoManager::CUndoManager() {
  const char* prefixes[2][2] = {{"m0", "s0"}, {"m1", "s1"}};
  for (int i = 0; i < 2; ++i) {
    for (int kind = 0; kind < 2; ++kind) {
      std::string path = qbase::CreateTempFile(TempFolderPath(), prefixes[i][kind], "");
      if (path.empty()) {
        qui::MessageBoxId(kMessageUnstable, qui::MB_OK | qui::MB_ICONINFORMATION);
        // Names not reached stay empty, which the destructor tests before it removes a file.
        return;
      }
      (kind == 0 ? m_imageFiles : m_selFiles)[i] = path;
    }
  }
}

CUndoManager::~CUndoManager() {
  m_record.reset();
  for (const std::string* files : {m_imageFiles, m_selFiles})
    for (int i = 0; i < 2; ++i)
      if (!files[i].empty()) qbase::RemoveFile(files[i]);
}

void CUndoManager::ReportSnapshotFailure(const std::string& path) {
  // The first report of a step wins, so the message names the file that started the trouble. An
  // empty path means memory ran out, and Guarded then shows the general message.
  if (m_stepFailed) return;
  m_stepFailed = true;
  m_failedFile = path;
}

// Runs step and returns its answer. A plain 0 from the step is passed on with the changes left in
// place; only a reported failure or memory running out rolls back and sets failed.
template <class Step>
int CUndoManager::Guarded(Step step, bool* failed) {
  *failed = false;
  // The two kinds named here answer category 1 although their steps change raster.
  const bool raster = m_record->GetCategory() == 2 || m_record->GetKind() == UndoRasterMoveResize ||
                      m_record->GetKind() == UndoRasterizeFigures;
  std::vector<LayerBackup> backups;
  if (raster && m_doc) {
    bool ok = Backup(m_layer, &backups);
    const int kind = m_record->GetKind();
    // Undo and redo of these kinds write to layers other than the current one, so source and
    // target are copied too.
    if (kind == UndoRasterLayerMove || kind == UndoRasterLayerCopy)
      for (int index : {m_srcLayer, m_dstLayer}) ok = ok && Backup(m_doc->Layer(index), &backups);
    // Without a full set of copies a failure could not be put back, so the step is not run at all.
    if (!ok) {
      FreeBackups(&backups);
      *failed = true;
      return 0;
    }
  }
  const std::int32_t flags[4] = {m_undo1, m_undo2, m_redo1, m_redo2};
  m_stepFailed = false;
  // Cleared so that the memory test after the step sees only errors of this step.
  rastSetLastError(0);
  // The layer's own message for a file that cannot be opened gives way to the one below.
  SetRasterMessageHook(nullptr);
  const int result = step();
  InstallRasterMessages();
  // Memory that ran out anywhere in the step leaves the raster in doubt: put it back.
  if (raster && rastGetLastError() == RAST_ERR_MEMORY) ReportSnapshotFailure(std::string());
  if (!m_stepFailed) {
    FreeBackups(&backups);
    return result;
  }
  Restore(&backups);
  m_undo1 = flags[0], m_undo2 = flags[1], m_redo1 = flags[2], m_redo2 = flags[3];
  *failed = true;
  m_stepFailed = false;
  if (m_failedFile.empty())
    qui::MessageBoxId(kMessageUnstable, qui::MB_OK | qui::MB_ICONERROR);
  else
    qui::MessageBox(qui::LoadString(kMessageCannotSave) + "\n" + m_failedFile, std::string(),
                    qui::MB_OK | qui::MB_ICONERROR);
  return 0;
}

int CUndoManager::CreateRecord(int kind, void* data, int value) {
  m_value = value;
  if (kind < 1 || kind > UndoDeleteLayer) {
    m_record.reset();
    return 0;
  }
  const int present = m_record ? m_record->GetKind() : 0;
  // In these pairs the present record stays and its Begin runs again. A raster paste (12) followed
  // by a move (15) stays a paste record, so one undo takes away the pasted raster wherever it was
  // moved.
  const bool merge = (kind == UndoSplit && present == UndoSplit) ||
                     (kind == UndoRasterMoveResize && present == UndoRasterPaste) ||
                     (kind == UndoMoveResize && present == UndoPaste);
  if (!merge) {
    // The old record is destroyed before the new one is made, so the two never exist side by side.
    m_record.reset();
    m_record = MakeUndoRecord(kind, this, data);
  }
  if (!m_record) return 0;
  m_creatorCommand = m_doc ? m_doc->GetCurrentCommandId() : 0;
  bool failed = false;
  const int result = Guarded([&] { return m_record->Begin(data); }, &failed);
  if (!result) {
    // Nothing was kept: offering the old record's steps would restore from snapshots
    // this record may have overwritten.
    m_record.reset();
    m_undo1 = m_undo2 = m_redo1 = m_redo2 = 0;
  }
  return result;
}

void CUndoManager::FinishRecord(int ok) {
  if (!m_record) return;
  // The document is not put back here; the record is only dropped.
  if (!ok) {
    Clear();
    return;
  }
  bool failed = false;
  if (Guarded([&] { return m_record->Finish(); }, &failed) && !failed) {
    if (m_doc) {
      // The modes as the operation left them; conversion records read the raster select action
      // during undo and redo.
      m_savedSelectionMode = m_doc->m_selectionMode;
      m_savedFilterSelect = m_doc->m_filterSelect;
      m_savedRasterSelectAction = m_doc->m_rasterSelectAction;
    }
    m_undo1 = 1;
    m_undo2 = m_redo1 = m_redo2 = 0;
  } else {
    // The record itself stays, but CanUndo and CanRedo both answer 0.
    m_undo1 = m_undo2 = m_redo1 = m_redo2 = 0;
  }
}

int CUndoManager::Undo() { return RunStep(true); }

int CUndoManager::Redo() { return RunStep(false); }

int CUndoManager::RunStep(bool undo) {
  if (!m_record) return 0;
  // Asked before the step, which changes the flags this answer depends on: after a finished undo
  // GetUndoCategory would answer 0.
  const int category = undo ? GetUndoCategory() : GetRedoCategory();
  const int keep = m_doc ? m_doc->KeepsSelectionAfterUndo() : 1;
  bool failed = false;
  const int result = Guarded([&] { return undo ? m_record->Undo() : m_record->Redo(); }, &failed);
  // The raster was put back, so there is nothing to refresh.
  if (failed) return 0;
  if (m_doc) {
    m_doc->m_cmdManager.RefitMoveResize();
    m_doc->m_cmdManager.FiguresChanged();
  }
  if (m_figures) m_figures->CountGuideLines();
  if (category == 2 && m_layer) m_layer->UpdateSelectionFlag();
  if (!keep && m_doc) {
    if (category == 1) m_doc->ClearFigureSelection();
    // Raster deselected after an undo is no longer there to redo.
    if (category == 2 && m_doc->ClearRasterSelection() && undo) m_redo1 = 0;
  }
  return result;
}

void CUndoManager::Clear() {
  // The snapshot files stay on disk for the next record; only the destructor removes them.
  m_record.reset();
  m_undo1 = m_undo2 = m_redo1 = m_redo2 = 0;
}

CUndoManager::Held::~Held() {
  for (const std::string& copy : copies_)
    if (!copy.empty()) qbase::RemoveFile(copy);
}

// The record is moved only after the copies are made, so a failed copy leaves the manager's record
// and flags as they were.
CUndoManager::Held CUndoManager::HoldRecord() {
  Held held;
  if (!m_record) return held;
  const std::string* files[4] = {&m_imageFiles[0], &m_imageFiles[1], &m_selFiles[0], &m_selFiles[1]};
  for (int i = 0; i < 4; ++i) {
    // A missing file leaves its copy name empty, and RestoreRecord skips that file.
    if (!qbase::IsFile(*files[i])) continue;
    held.copies_[i] = qbase::CreateTempFile(qbase::TempFolder(), "QUH", ".tmp");
    if (held.copies_[i].empty() || !qbase::CopyFile(*files[i], held.copies_[i], true)) return Held();
  }
  held.record_ = std::move(m_record);
  held.layer_ = m_layer;
  // The order inside these three arrays must match the indices RestoreRecord reads.
  const std::int32_t flags[4] = {m_undo1, m_undo2, m_redo1, m_redo2};
  const std::int32_t values[4] = {m_creatorCommand, m_value, m_srcLayer, m_dstLayer};
  const std::int32_t modes[3] = {m_savedSelectionMode, m_savedFilterSelect, m_savedRasterSelectAction};
  std::copy(std::begin(flags), std::end(flags), held.flags_);
  std::copy(std::begin(values), std::end(values), held.values_);
  std::copy(std::begin(modes), std::end(modes), held.modes_);
  Clear();
  return held;
}

// Takes the held record by value, so its file copies are removed on return, whether or not the
// restore worked.
void CUndoManager::RestoreRecord(Held held) {
  if (!held) return;
  const std::string* files[4] = {&m_imageFiles[0], &m_imageFiles[1], &m_selFiles[0], &m_selFiles[1]};
  for (int i = 0; i < 4; ++i)
    if (!held.copies_[i].empty() && !qbase::CopyFile(held.copies_[i], *files[i], true)) {
      // A record whose pictures are not its own would undo into a wrong page.
      Clear();
      return;
    }
  m_record = std::move(held.record_);
  // The record's steps work on the manager's current layer, so that layer has to come back with
  // it.
  m_layer = held.layer_;
  m_undo1 = held.flags_[0], m_undo2 = held.flags_[1], m_redo1 = held.flags_[2], m_redo2 = held.flags_[3];
  m_creatorCommand = held.values_[0], m_value = held.values_[1];
  m_srcLayer = held.values_[2], m_dstLayer = held.values_[3];
  m_savedSelectionMode = held.modes_[0], m_savedFilterSelect = held.modes_[1];
  m_savedRasterSelectAction = held.modes_[2];
}

void CUndoManager::SetRecordValue(int value) {
  if (m_record) m_record->SetValue(value);
}

void CUndoManager::SetRecordWindow(CDPoint p1, CDPoint p2) {
  if (m_record) m_record->SetWindow(p1, p2);
}

}  // namespace quillarc
