/*
 * Runs a document's interactive commands and hands them menu commands, mouse and key events. Two
 * slots share the work: a main command, and a transparent one that can run over it and give way to
 * it again. Commands are built through function pointers installed from outside, started by
 * StartCommand and deleted by EndCommand, so the manager owns what sits in the slots. A menu ID is
 * offered to the active command first and then looked up in a range table, whose handlers mostly
 * go through CreateCommand and then adjust selection mode, selection or undo. Update handlers set
 * enabling and check marks, and some replace a main command that has lost its selection.
 */
#include "app/cmdmanager.h"

#include <span>

#include "app/document.h"
#include "app/mainframe.h"
#include "app/view.h"
#include "figures/rasterlayer.h"
#include "qui/app.h"
#include "qui/cursor.h"
#include "qui/frame.h"
#include "qui/resources.h"
#include "shell/pens.h"
#include "shell/settings.h"

namespace quillarc {

namespace {
// These pointers are shared by all managers and stay null until installed. Until then MakeCommand
// gives null, HasCommand false and CommandCursor 0, so CreateCommand fails and the menu entries
// that ask HasCommand are greyed.
CommandMaker gMake = nullptr;
CommandCursorOf gCursor = nullptr;
CommandKnownOf gKnown = nullptr;
DialogCommandFlow gFlow = nullptr;
}  // namespace

void SetDialogCommandFlow(DialogCommandFlow flow) { gFlow = flow; }

void SetCommandTable(CommandMaker make, CommandCursorOf cursor, CommandKnownOf known) {
  gMake = make;
  gCursor = cursor;
  gKnown = known;
}

std::unique_ptr<VCKOperate> MakeCommand(unsigned id) { return gMake ? gMake(id) : nullptr; }

bool HasCommand(unsigned id) { return gKnown && gKnown(id); }

unsigned CommandCursor(unsigned id) { return gCursor ? gCursor(id) : 0; }

// Deletes whatever still runs without calling End on it, unlike EndCommand.
COpCmdManager::~COpCmdManager() {
  delete m_transparent;
  delete m_main;
}

// Returns 0 without a document or when the table makes no command for the ID. In both cases
// nothing has been ended yet, so the running commands carry on. On success, ownership passes to
// StartCommand through release().
int COpCmdManager::CreateCommand(unsigned id, int transparent) {
  if (!m_document) return 0;
  std::unique_ptr<VCKOperate> command = MakeCommand(id);
  if (!command) return 0;
  // The default selection runs as the object selection, whose menu entry it checks.
  const unsigned startId = id == kDefaultSelectCommand ? kSelectObjectCommand : id;
  return StartCommand(command.release(), startId, CommandCursor(id), transparent);
}

// Takes ownership of the command, also when the start fails. A transparent command that is running
// ends first in either case; a main start then ends the main command too, while a transparent
// start leaves it in its slot with its feedback hidden. The slot, ID and cursor are filled in
// before Start, so calls back into the manager during Start find the new command in place.
int COpCmdManager::StartCommand(VCKOperate* command, unsigned id, unsigned cursor, int transparent) {
  if (!command) return 0;
  EndCommand(1, 0);
  // A new command unfreezes the command-line bar.
  if (CCmdLineBar* bar = GetCommandLineBar()) bar->SetMessage(nullptr);
  // A command that starts in a view takes that view for its feedback at once.
  for (qui::CView* v : m_document ? m_document->Views() : std::vector<qui::CView*>{})
    if (auto* view = dynamic_cast<CImgPView*>(v)) {
      command->m_pView = view;
      break;
    }
  if (transparent) {
    if (m_main) m_main->HideFeedback();
    m_transparent = command;
    m_nTransID = id;
    m_nTransCursor = cursor;
    command->Start(m_document, id);
    command->UpdatePrompts(1);
  } else {
    // The old main command has to end before the slot is overwritten, or its object would be lost
    // without End or delete.
    EndCommand(0, 0);
    m_main = command;
    m_nMainID = id;
    m_nMainCursor = cursor;
    command->UpdatePrompts(1);
    // A command that cannot start (move and resize without a selection) is dropped.
    if (!command->Start(m_document, id)) {
      // The slot is emptied before the delete so that it holds no dangling pointer. The earlier
      // commands are already gone at this point, so a failed start leaves both slots empty and the
      // caller decides what follows.
      m_main = nullptr;
      m_nMainID = m_nMainCursor = 0;
      delete command;
      return 0;
    }
    command->UpdatePrompts(1);
  }
  // A command with cursor 0 leaves the document's current pointer as it is.
  if (cursor) SetDocumentCursor(cursor);
  return 1;
}

// The first argument picks the slot to end, and restore has an effect just for the transparent
// one. StartCommand passes 0 for it because another command follows at once; a plain end of a
// transparent command passes 1 to bring the main command back.
void COpCmdManager::EndCommand(int transparent, int restore) {
  if (transparent) {
    // The exchange empties the slot before End runs, so if End calls back into the manager it does
    // not find, end or delete the same command twice.
    if (VCKOperate* command = std::exchange(m_transparent, nullptr)) {
      command->End();
      delete command;
    }
    m_nTransID = m_nTransCursor = 0;
    // Undoes the HideFeedback from StartCommand and puts back the prompts and pointer that the
    // transparent command replaced.
    if (restore && m_main && m_nMainID) {
      m_main->ShowFeedback();
      m_main->UpdatePrompts(1);
      if (m_nMainCursor) SetDocumentCursor(m_nMainCursor);
    }
    return;
  }
  if (VCKOperate* command = std::exchange(m_main, nullptr)) {
    command->End();
    delete command;
  }
  m_nMainID = m_nMainCursor = 0;
}

// Starts a command that works on figures, then makes sure the document is in selection mode 1 with
// nothing selected. The command's Start therefore still sees the old mode and selection. When the
// start fails, both are left alone.
int COpCmdManager::RunCommand(unsigned id, int transparent) {
  if (!CreateCommand(id, transparent)) return 0;
  CImgPDoc* doc = m_document;
  if (doc->m_selectionMode == 0) {
    // Leaving raster selection drops a pick, and the undo with it, as the selection switch
    // does: a conversion's leftover pick keeps the conversion undoable.
    doc->ClearSelectionDroppingUndo();
    doc->m_selectionMode = 1;
    doc->UpdateAllViews(nullptr);
    return 1;
  }
  // Asked before the clearing, since afterwards there would be nothing left to tell whether the
  // views need a repaint.
  const bool changed = doc->HasSelection(doc->m_currentLayer, false);
  doc->ClearSelection(0);
  if (changed) doc->UpdateAllViews(nullptr);
  return 1;
}

// CreateCommand registers this command under kSelectObjectCommand, so GetActiveCommandID does not
// report kDefaultSelectCommand afterwards.
void COpCmdManager::StartDefaultSelect() { OnSelectCommand(kDefaultSelectCommand); }

void COpCmdManager::SetDocumentCursor(unsigned cursor) {
  if (!m_document || !cursor) return;
  // Each command's own pointer; the plain cross hair where the program has no cursor table.
  qui::HCURSOR own = qui::LoadCursorResource(cursor);
  m_document->m_cursor = own ? own : qui::LoadStandardCursor(qui::IDC_CROSS);
}

// Lets a running command change its pointer. The value is stored with the slot that holds the
// command, so a main command covered by a transparent one gets its new pointer when EndCommand
// restores it. A command in neither slot is ignored.
void COpCmdManager::SetCommandCursor(const VCKOperate* command, unsigned cursor) {
  if (command == m_transparent)
    m_nTransCursor = cursor;
  else if (command == m_main)
    m_nMainCursor = cursor;
  else
    return;
  if (command == GetActiveCommand()) SetDocumentCursor(cursor);
}

// ---- routing ----

bool COpCmdManager::OnCmdMsg(unsigned id, qui::CCmdUI* ui) {
  // The active command comes first, for execution and for menu updates alike, so it can take over
  // an ID that the table below also lists.
  if (VCKOperate* command = GetActiveCommand(); command && command->OnCmdMsg(id, ui)) return true;
  // Both ends of a range belong to it, which is why a single ID stands twice. A new ID needs a
  // fitting pair of handlers: OnRunCommand clears the selection, while OnTransformCommand keeps it
  // for commands that work on it. An entry with a null second handler has no update logic here.
  static constexpr qui::CommandEntry<COpCmdManager> kTable[] = {
      {33520, 33639, &COpCmdManager::OnRunCommand, &COpCmdManager::OnUpdateRunCommand},
      {33661, 33699, &COpCmdManager::OnGuideCommand, &COpCmdManager::OnUpdateRunCommand},
      {33450, 33479, &COpCmdManager::OnSelectCommand, &COpCmdManager::OnUpdateSelectCommand},
      {kEndTransparentCommand, kEndTransparentCommand, &COpCmdManager::OnEndTransparent, nullptr},
      {33352, 33356, &COpCmdManager::OnTransformCommand, &COpCmdManager::OnUpdateTransformCommand},
      {33358, 33359, &COpCmdManager::OnTransformCommand, &COpCmdManager::OnUpdateTransformCommand},
      {33362, 33369, &COpCmdManager::OnTransformCommand, &COpCmdManager::OnUpdateTransformCommand},
      {33376, 33377, &COpCmdManager::OnTransformCommand, &COpCmdManager::OnUpdateTransformCommand},
      {33360, 33360, &COpCmdManager::OnCopyToClipboard, nullptr},
      {kRasterEraseCommandId, kRasterEraseCommandId, &COpCmdManager::OnRasterErase,
       &COpCmdManager::OnUpdateRasterErase},
      {kMoveResizeCommandId, kMoveResizeCommandId, &COpCmdManager::OnMoveResize,
       &COpCmdManager::OnUpdateTransformCommand},
      {33744, 33745, &COpCmdManager::OnEndPointMove, &COpCmdManager::OnUpdateFigureEdit},
      {33746, 33747, &COpCmdManager::OnRunCommand, &COpCmdManager::OnUpdateFigureEdit},
      {33748, 33749, &COpCmdManager::OnRunDroppingUndo, &COpCmdManager::OnUpdateFigureEdit},
      {33750, 33752, &COpCmdManager::OnRunCommand, &COpCmdManager::OnUpdateFigureEdit},
      {33755, 33755, &COpCmdManager::OnRunDroppingUndo, &COpCmdManager::OnUpdateFigureEdit},
      {33761, 33761, &COpCmdManager::OnRunCommand, &COpCmdManager::OnUpdateFigureEdit},
      {33758, 33760, &COpCmdManager::OnTransformCommand, &COpCmdManager::OnUpdateFigureEdit},
      {33700, 33701, &COpCmdManager::OnTransformCommand, &COpCmdManager::OnUpdateRunCommand},
      {kZoomAreaCommand, kZoomAreaCommand, &COpCmdManager::OnZoomArea, &COpCmdManager::OnUpdateRunCommand},
      {33765, 33765, &COpCmdManager::OnGridCorrect, &COpCmdManager::OnUpdateGridCorrect},
      {33737, 33738, &COpCmdManager::OnRasterCorrect, &COpCmdManager::OnUpdateRasterCorrect},
      {33757, 33757, &COpCmdManager::OnRasterCorrect, &COpCmdManager::OnUpdateRasterCorrect},
      {33763, 33763, &COpCmdManager::OnRasterCorrect, &COpCmdManager::OnUpdateRasterCorrect},
      {33756, 33756, &COpCmdManager::OnTextRecognition, &COpCmdManager::OnUpdateTextRecognition},
      {33813, 33813, &COpCmdManager::OnScaleSetting, &COpCmdManager::OnUpdateScaleSetting},
      {33390, 33390, &COpCmdManager::OnObjectPanel, &COpCmdManager::OnUpdateObjectPanel},
      {33780, 33785, &COpCmdManager::OnLayerCommand, &COpCmdManager::OnUpdateLayerCommand},
      {33742, 33742, &COpCmdManager::OnLineTypeChange, &COpCmdManager::OnUpdateLineTypeChange},
      {33491, 33491, &COpCmdManager::OnFilterSettings, &COpCmdManager::OnUpdateFilterSettings},
      {kSizeFilterCommand, kSizeFilterCommand, &COpCmdManager::OnSizeFilter, &COpCmdManager::OnUpdateSizeFilter},
      {kVectorModeCommand, kRasterModeCommand, &COpCmdManager::ToggleSelectionMode,
       &COpCmdManager::OnUpdateSelectionMode},
  };
  return qui::DispatchCommand(this, std::span<const qui::CommandEntry<COpCmdManager>>(kTable), id, ui);
}

void COpCmdManager::OnRunCommand(unsigned id) { RunCommand(id, 0); }

// RunCommand succeeds just when there is a document, so m_document needs no check of its own. A
// failed start keeps the history.
void COpCmdManager::OnRunDroppingUndo(unsigned id) {
  // The stretches to a horizontal or vertical and the corner processing start a history of
  // their own: an earlier step is no longer taken back.
  if (RunCommand(id, 0)) m_document->m_undo.Clear();
}

void COpCmdManager::OnUpdateRunCommand(qui::CCmdUI* ui) {
  ui->Enable(m_document && HasCommand(ui->m_nID));
  ui->SetCheck(GetActiveCommandID() == ui->m_nID ? 1 : 0);
}

// The guides are switched on before the start and stay on even if the command cannot be started.
void COpCmdManager::OnGuideCommand(unsigned id) {
  if (!m_document) return;
  m_document->m_figures.m_guidesShown = 1;
  RunCommand(id, 0);
}

void COpCmdManager::OnSelectCommand(unsigned id) { CreateCommand(id, 0); }

// In selection mode 1 two of the selection commands are offered, and they need at least one
// figure. In raster mode the current layer must exist and hold an image.
void COpCmdManager::OnUpdateSelectCommand(qui::CCmdUI* ui) {
  const unsigned id = ui->m_nID;
  bool enabled = m_document && HasCommand(id);
  if (enabled && m_document->m_selectionMode == 1) {
    enabled = (id == kSelectObjectCommand || id == 33453) && m_document->m_figures.GetCount() > 0;
  } else if (enabled) {
    const CRasterLayer* layer = m_document->Layer(m_document->m_currentLayer);
    enabled = layer && layer->m_image;
  }
  ui->Enable(enabled);
  ui->SetCheck(GetActiveCommandID() == id ? 1 : 0);
}

void COpCmdManager::OnEndTransparent(unsigned) { EndCommand(1, 1); }

// Started as transparent, so the main command stays in its slot and resumes when the erasing ends.
void COpCmdManager::OnRasterErase(unsigned id) { CreateCommand(id, 1); }

// While the eraser runs its entry stays enabled, whatever the selection mode or current layer has
// become.
void COpCmdManager::OnUpdateRasterErase(qui::CCmdUI* ui) {
  const bool active = m_transparent && m_transparent->GetID() == kRasterEraseCommandId;
  bool enabled = active;
  if (!active && m_document && m_document->m_selectionMode == 0 && HasCommand(ui->m_nID)) {
    const CRasterLayer* layer = m_document->Layer(m_document->m_currentLayer);
    enabled = layer && layer->m_image;
  }
  ui->Enable(enabled);
  ui->SetCheck(active ? 1 : 0);
}

void COpCmdManager::OnTransformCommand(unsigned id) { CreateCommand(id, 0); }

void COpCmdManager::OnUpdateTransformCommand(qui::CCmdUI* ui) {
  const unsigned id = ui->m_nID;
  // These two ID ranges ask HasSelection with its second argument set: 33355 passes true, 33358
  // passes false.
  const bool mirror = (id >= 33354 && id <= 33356) || (id >= 33365 && id <= 33367);
  const bool enabled = m_document && HasCommand(id) && m_document->HasSelection(m_document->m_currentLayer, mirror);
  ui->Enable(enabled);
  ui->SetCheck(GetActiveCommandID() == id ? 1 : 0);
  // A transform command left without a selection gives way to the default selection.
  if (!enabled && m_main && m_nMainID == id) StartDefaultSelect();
}

// Needs both an active command and a current undo record. The serial number tells the command
// which record is being stepped over.
void COpCmdManager::StepAnnotationRecord(int direction) {
  VCKOperate* command = GetActiveCommand();
  const CUndoRecord* record = m_document ? m_document->m_undo.GetRecord() : nullptr;
  if (command && record) command->OnAnnotationRecordStep(record->Serial(), direction);
}

// With 3 lines and no polylines picked in mode 1, the selection is kept. One polyline among them
// makes the command start with an empty selection, as does raster mode, which is also switched to
// mode 1.
void COpCmdManager::OnEndPointMove(unsigned id) {
  if (!CreateCommand(id, 0)) return;
  CImgPDoc* doc = m_document;
  // Lines picked beforehand are moved together; anything else is picked afresh.
  if (doc->m_selectionMode == 1 && doc->m_selection.m_lines > 0 && doc->m_selection.m_polylines == 0) return;
  const bool changed = doc->HasSelection(doc->m_currentLayer, false);
  doc->ClearSelection(0);
  if (doc->m_selectionMode == 0) {
    doc->m_selectionMode = 1;
    doc->UpdateAllViews(nullptr);
  } else if (changed) {
    doc->UpdateAllViews(nullptr);
  }
}

void COpCmdManager::OnUpdateFigureEdit(qui::CCmdUI* ui) {
  ui->Enable(m_document && HasCommand(ui->m_nID) && m_document->m_figures.GetCount() > 0);
  ui->SetCheck(GetActiveCommandID() == ui->m_nID ? 1 : 0);
}

// Choosing the command again while it runs does nothing; without this test CreateCommand would end
// it and start it afresh. It is transparent, so an unfinished main command survives the zoom.
void COpCmdManager::OnZoomArea(unsigned id) {
  if (m_nMainID == id || m_nTransID == id) return;
  CreateCommand(id, 1);
}

// Commands 33757 and 33763 stop after the start and keep the selection, which 33763 needs. The
// cleanup below is for 33737 and 33738.
void COpCmdManager::OnRasterCorrect(unsigned id) {
  if (!CreateCommand(id, 0)) return;
  if (id != 33737 && id != 33738) return;
  // A running size filter ends first: the turn takes the whole page.
  m_document->EndSizeFilter();
  m_document->ClearSelection(1);
}

// An example: with an image but no raster selection, 33763 is greyed while 33757 stays enabled as
// long as the layer is not empty.
void COpCmdManager::OnUpdateRasterCorrect(qui::CCmdUI* ui) {
  const unsigned id = ui->m_nID;
  const CRasterLayer* layer = m_document ? m_document->Layer(m_document->m_currentLayer) : nullptr;
  // The warp works on the raster selection; the other corrections on the whole page.
  const bool enabled =
      layer && layer->m_image && HasCommand(id) && (id == 33763 ? layer->HasSelection() != 0 : !layer->IsEmpty());
  ui->Enable(enabled);
  ui->SetCheck(GetActiveCommandID() == id ? 1 : 0);
  // The warp left without a raster selection gives way to the default selection.
  if (!enabled && id == 33763 && m_main && m_nMainID == id) StartDefaultSelect();
}

void COpCmdManager::OnTextRecognition(unsigned id) {
  if (CreateCommand(id, 0)) m_document->UpdateAllViews(nullptr);
}

void COpCmdManager::OnUpdateTextRecognition(qui::CCmdUI* ui) {
  const CRasterLayer* layer = m_document ? m_document->Layer(m_document->m_currentLayer) : nullptr;
  ui->Enable(m_document && m_document->m_selectionMode == 0 && layer && layer->m_image && !layer->IsEmpty() &&
             HasCommand(ui->m_nID));
  ui->SetCheck(GetActiveCommandID() == ui->m_nID ? 1 : 0);
}

// The dialog function gets the manager and the ID, so one function serves this entry and the grid
// correction. Without an installed function nothing happens, and the update handler greys the
// entry.
void COpCmdManager::OnScaleSetting(unsigned id) {
  // The scale dialog, or in survey mode the coordinate management dialog.
  if (gFlow) gFlow(this, id);
}

void COpCmdManager::OnUpdateScaleSetting(qui::CCmdUI* ui) { ui->Enable(m_document && gFlow != nullptr); }

void COpCmdManager::OnGridCorrect(unsigned id) {
  if (gFlow) gFlow(this, id);
}

// Needs survey mode and a raster selection on the current layer. Losing either one while the
// command runs as main brings back the default selection, as with the warp.
void COpCmdManager::OnUpdateGridCorrect(qui::CCmdUI* ui) {
  const unsigned id = ui->m_nID;
  const CRasterLayer* layer = m_document ? m_document->Layer(m_document->m_currentLayer) : nullptr;
  const bool enabled = gFlow && GeneralSetting().surveyMode && layer && layer->HasSelection();
  ui->Enable(enabled);
  ui->SetCheck(GetActiveCommandID() == id ? 1 : 0);
  if (!enabled && m_main && m_nMainID == id) StartDefaultSelect();
}

// The selection is cleared after the start, so the command's Start still finds it. A failed start
// leaves it selected.
void COpCmdManager::OnCopyToClipboard(unsigned id) {
  if (!CreateCommand(id, 0)) return;
  m_document->ClearSelection(1);
}

// Choosing the running command again is ignored, so no second undo record is made. When Start
// refuses, StartCommand has already ended the earlier commands, and the default selection fills
// the gap.
void COpCmdManager::OnMoveResize(unsigned id) {
  if (!m_document || GetActiveCommandID() == id) return;
  if (!CreateCommand(id, 0)) {
    StartDefaultSelect();
    return;
  }
  // One record for the whole run: one undo takes back every move and resize.
  m_document->m_undo.m_layer = m_document->Layer(m_document->m_currentLayer);
  if (m_document->m_undo.CreateRecord(m_document->m_selectionMode == 1 ? UndoMoveResize : UndoRasterMoveResize, nullptr,
                                      0))
    m_document->m_undo.FinishRecord(1);
  m_document->UpdateAllViews(nullptr);
}

int COpCmdManager::StepCounter() const {
  const VCKOperate* command = GetActiveCommand();
  return command ? command->GetStep() : 0;
}

void COpCmdManager::SetStepCounter(int step) {
  if (VCKOperate* command = GetActiveCommand()) command->m_nStep = step;
}

void COpCmdManager::SetSplitIndex(int index) {
  if (VCKOperate* command = GetActiveCommand()) command->SetSplitIndex(index);
}

// The feedback is hidden while the command still has the geometry it was drawn with, then shown
// again with the new one. Feedback that was hidden before stays hidden.
void COpCmdManager::RefitMoveResize() {
  VCKOperate* command = GetActiveCommand();
  if (!command || command->GetID() != kMoveResizeCommandId) return;
  const bool shown = command->FeedbackShown();
  command->HideFeedback();
  command->OnFiguresChanged();
  if (shown) command->ShowFeedback();
}

void COpCmdManager::ReleaseCursorClip() {
  for (qui::CView* v : m_document ? m_document->Views() : std::vector<qui::CView*>{})
    if (auto* view = dynamic_cast<CImgPView*>(v)) view->ReleaseCursorClip();
}

// Joins a move and resize that is already running, or starts one. Unlike OnMoveResize it makes no
// undo record of its own.
void COpCmdManager::StartMoveResize() {
  if (!m_document) return;
  if (GetActiveCommandID() != kMoveResizeCommandId && !CreateCommand(kMoveResizeCommandId, 0)) return;
  // A paste's record takes in the move and resize that follows it, as a start from the menu
  // merges its record into the paste's: the run counts as the record's creator, so an undo
  // or redo while it runs leaves the pasted selection to it instead of deselecting it.
  const CUndoRecord* record = m_document->m_undo.GetRecord();
  if (record && (record->GetKind() == UndoPaste || record->GetKind() == UndoRasterPaste))
    m_document->m_undo.m_creatorCommand = static_cast<std::int32_t>(kMoveResizeCommandId);
}

// Returns 0 when nothing is to be drawn: the command is busy, its feedback is hidden, or the
// context belongs to a view other than the command's own.
int COpCmdManager::DrawFeedback(CDrawContext* context) {
  VCKOperate* command = GetActiveCommand();
  if (!command || command->m_bBusy || !command->FeedbackShown()) return 0;
  if (context->m_view != command->m_pView) return 0;
  return command->OnDrawFeedback(context);
}

// ---- mouse and keys ----

void COpCmdManager::OnLButtonDown(unsigned flags, qui::CPoint point, CImgPView* view) {
  VCKOperate* command = GetActiveCommand();
  if (!command || !m_document || !m_document->m_pickState) return;
  VCKOperate::SetPickToleranceFromView(view);
  command->OnLButtonDown(flags, point, view);
}

void COpCmdManager::OnLButtonUp(unsigned flags, qui::CPoint point, CImgPView* view) {
  if (VCKOperate* command = GetActiveCommand()) {
    VCKOperate::SetPickToleranceFromView(view);
    command->OnLButtonUp(flags, point, view);
  }
}

void COpCmdManager::OnLButtonDblClk(unsigned flags, qui::CPoint point, CImgPView* view) {
  if (VCKOperate* command = GetActiveCommand()) {
    VCKOperate::SetPickToleranceFromView(view);
    command->OnLButtonDblClk(flags, point, view);
  }
}

// The command has first claim on the click. If it declines, a transparent command still at step 0
// ends and the main one resumes; at a later step, or for a main command, the context menu opens
// instead. The result is 1 when the click was used up without a menu.
int COpCmdManager::OnRButtonDown(unsigned flags, qui::CPoint point, CImgPView* view) {
  VCKOperate* command = GetActiveCommand();
  if (!command) return 0;
  VCKOperate::SetPickToleranceFromView(view);
  if (command->OnRButtonDown(flags, point, view)) return 1;
  if (command == m_transparent && command->GetStep() == 0) {
    EndCommand(1, 1);
    return 1;
  }
  ShowContextMenu(point, view);
  return 0;
}

// Mode 1 with 3 selected figures gives 106, with none 104; raster mode gives 105 or 103 by the
// layer's selection.
unsigned COpCmdManager::ContextMenuResource() const {
  if (!m_document) return 0;
  if (m_document->m_selectionMode == 1) return m_document->m_selection.m_total > 0 ? 106 : 104;
  const CRasterLayer* layer = m_document->Layer(m_document->m_currentLayer);
  return layer && layer->HasSelection() ? 105 : 103;
}

void COpCmdManager::ShowContextMenu(qui::CPoint point, CImgPView* view) {
  qui::CWinApp* app = qui::AfxGetApp();
  qui::CMDIFrameWnd* frame = app ? app->GetMainWnd() : nullptr;
  // The first entry of the menu resource is the popup that gets shown, so an empty resource shows
  // nothing. The point arrives in the view's client coordinates and has to be converted to screen
  // coordinates.
  const std::vector<qui::MenuItem>* menu = qui::Resources().Menu(ContextMenuResource());
  if (!frame || !view || !menu || menu->empty()) return;
  // The chosen item runs through the frame's routing, as from the menu bar.
  qui::TrackPopupMenu(frame, menu->front(), view->ClientToScreen(point));
}

void COpCmdManager::OnRButtonUp(unsigned flags, qui::CPoint point, CImgPView* view) {
  if (VCKOperate* command = GetActiveCommand()) {
    VCKOperate::SetPickToleranceFromView(view);
    command->OnRButtonUp(flags, point, view);
  }
}

// Movement leaves the pick tolerance as the last button event set it.
void COpCmdManager::OnMouseMove(unsigned flags, qui::CPoint point, CImgPView* view) {
  if (VCKOperate* command = GetActiveCommand()) command->OnMouseMove(flags, point, view);
}

int COpCmdManager::OnSetCursor(CImgPView* view, unsigned hitTest) {
  VCKOperate* command = GetActiveCommand();
  return command ? command->OnSetCursor(view, hitTest) : 0;
}

void COpCmdManager::OnArrowKey(unsigned id) {
  if (VCKOperate* command = GetActiveCommand()) command->OnArrowKey(id);
}

void COpCmdManager::OnEnterKey(CImgPView* view) {
  if (VCKOperate* command = GetActiveCommand()) command->OnKeyEnter(view);
}

void COpCmdManager::OnViewActivate(int state) {
  if (VCKOperate* command = GetActiveCommand()) command->OnViewActivate(state);
}

// Both slots are told, because a main command waiting under a transparent one also has to take up
// the changed figures. Its feedback was hidden when the transparent command started, and the saved
// flag keeps it hidden.
void COpCmdManager::FiguresChanged() {
  for (VCKOperate* command : {m_transparent, m_main}) {
    if (!command) continue;
    const bool shown = command->FeedbackShown();
    command->HideFeedback();
    command->OnFiguresChanged();
    if (shown) command->ShowFeedback();
    command->UpdatePrompts(0);
  }
}

// Called in pairs by its effect: one call puts the drag image on, the next takes it off, with
// DragPreview().active remembering which comes next. Before the command has enough points it
// returns and leaves that flag untouched; 33352 at step 2 draws nothing, at step 3 it does.
void COpCmdManager::DrawDragImage(qui::CDC* dc) {
  VCKOperate* command = GetActiveCommand();
  if (!command || !m_document) return;
  const unsigned id = command->GetID();
  const int step = command->GetStep();
  // The two-point scale commands have their image from step 3, the alignments from 2.
  if (step == 0 || ((id == 33352 || id == 33363) && step <= 2) || ((id == 33358 || id == 33368) && step <= 1)) return;
  DragPreviewState& preview = DragPreview();
  switch (id) {
    case 33352:
    case 33353:
    case 33358:
    case 33359:
    case 33363:
    case 33364:
    case 33368:
    case 33369:
    case 33389: {
      // Drawn in exclusive-or: the same draw shows the image or takes it away.
      const bool shown = preview.active != 0;
      // The flag must be 1 during both draws, since Draw then leaves out the unselected figures.
      // Starting from 0 the image appears and the flag ends at 1; starting from 1 the same pixels
      // are inverted back and the flag ends at 0.
      preview.active = 1;
      m_document->Draw(dc);
      preview.active = shown ? 0 : 1;
      break;
    }
    case 33613:
      // The two toggles enclose the flip, so the feedback changes over once under the old flag and
      // once under the new one.
      command->ToggleFeedback();
      preview.active = preview.active ? 0 : 1;
      command->ToggleFeedback();
      break;
    default: preview.active = 0; break;
  }
}

}  // namespace quillarc
