// The document's undo and redo commands with their enabling rules, save, save as, the
// point-mode commands and the selection of the raster a view shows.
#include <algorithm>
#include <cctype>
#include <iterator>

#include "app/document.h"
#include "dlgfile.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qui/app.h"
#include "qui/cursor.h"
#include "qui/frame.h"
#include "qui/fileprompt.h"
#include "qui/msgbox.h"
#include "shell/settings.h"

namespace quillarc {

namespace {

// Handles the document's own commands: OnOwnCmdMsg offers an id to the other command groups first,
// then either sets the menu state or runs the handler. A save falls through from OnFileSave to
// OnFileSaveAs when there is no writable file to replace, and a chosen name must pass
// UnwritableSaveName before SaveAsTarget settles its extension. Undo and redo work on the shared
// m_undo, which the view-area selection either clears or adds a conversion step to. The point mode
// is one value for the whole process, not one per document.
constexpr unsigned kUndoCommand = 57643;
constexpr unsigned kRedoCommand = 57644;
constexpr unsigned kSaveCommand = 57603;
constexpr unsigned kSaveAsCommand = 57604;
constexpr unsigned kPointModeFirst = 33790;
constexpr unsigned kPointModeLast = 33793;
constexpr unsigned kPointModeNext = 33795;
constexpr unsigned kViewAreaCommand = 33480;
constexpr int kMoveResizeCommand = 33389;
constexpr int kRvxFilter = 3;

std::string Lower(std::string text) {
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which the
  // bytes of Japanese names give where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The position of an extension in the save-as table, or -1.
int ExtensionIndex(const std::string& extension) {
  const std::string lower = Lower(extension);
  for (int i = 0; i < static_cast<int>(std::size(kSaveAsExtensions)); ++i)
    if (lower == kSaveAsExtensions[i]) return i;
  return -1;
}

// Only text is lowered, so end must already be in lower case.
bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && Lower(text.substr(text.size() - end.size())) == end;
}

}  // namespace

// The pairs must keep the order of kSaveAsExtensions, because the dialog's 1-based filter index is
// used to look up that table; kRvxFilter = 3 likewise counts on .rvx being the third pair.
const char* const kSaveAsFilter =
    "TIFF ﾌｧｲﾙ(*.tif)|*.tif|TIFF ﾌｧｲﾙ(*.tiff)|*.tiff|QuillarchV4 ﾌｧｲﾙ (*.rvx)|*.rvx|QuillarchV3 ﾌｧｲﾙ "
    "(*.rvz)|*.rvz|QuillarchV2 ﾌｧｲﾙ (*.rvd)|*.rvd|CALS G4 ﾌｧｲﾙ (*.cg4)|*.cg4|G3 ﾌｧｲﾙ(*.g3)|*.g3|G4 ﾌｧｲﾙ "
    "(*.g4)|*.g4|RunLength G4 ﾌｧｲﾙ (*.rnl)|*.rnl|PC Paint ﾌｧｲﾙ(*.pcx)|*.pcx|"
    "Bitmap ﾌｧｲﾙ (*.bmp)|*.bmp||";

// An empty result means the name is not refused. Unknown extensions also pass, and SaveAsTarget
// then appends a known one.
std::string UnwritableSaveName(const std::string& chosen) {
  const std::string extension = Lower(qbase::ExtensionOf(chosen));
  for (const char* vector : {".dxf", ".dwg"})
    if (extension == vector)
      return "図面の DXF/DWG ﾌｧｲﾙは変換出力ｺﾏﾝﾄﾞで出力します。\n名前を付けて保存では書き込めません。";
  for (const char* other : {".b4", ".dsi", ".c4", ".img", ".rlc", ".mmr", ".cit"})
    if (extension == other) return "この形式のﾌｧｲﾙは書き込むことができません。";
  return {};
}

int g_inPlaceSave = 0;

// Holds a single bit, 1, 2, 4 or 8, so that the menu check can test it with a mask.
int& PointMode() {
  static int mode = 2;
  return mode;
}

std::string SaveAsTarget(const std::string& chosen, int filterIndex) {
  const std::size_t dot = chosen.find_last_of('.');
  // The last dot starts an extension only if at most four characters remain, dot included, or the
  // name ends in .tiff, which has five.
  const bool hasExtension = dot != std::string::npos && (EndsWithNoCase(chosen, ".tiff") || chosen.size() - dot <= 4);
  if (hasExtension)
    for (const char* extension : kSaveAsExtensions)
      if (EndsWithNoCase(chosen, extension)) return chosen;
  // Reached when no known extension was typed: "plan.xyz" with filter 3 takes entry 2 and becomes
  // "plan.xyz.rvx". The clamp turns an index of 0 into the first entry.
  const int index = std::clamp(filterIndex, 1, static_cast<int>(std::size(kSaveAsExtensions))) - 1;
  return chosen + kSaveAsExtensions[index];
}

// A raster step waits for raster selection, except a conversion's: the user switches to
// vector selection to look at what it made.
int CImgPDoc::CanUndo() const {
  if (!m_undo.CanUndo()) return 0;
  const CUndoRecord* record = m_undo.GetRecord();
  return !(record->GetCategory() == 2 && m_selectionMode == 1 && GetCurrentCommandId() != kMoveResizeCommand &&
           !IsConversionKind(record->GetKind()));
}

// Unlike CanUndo, a running move-and-resize command makes no exception here.
int CImgPDoc::CanRedo() const {
  if (!m_undo.CanRedo()) return 0;
  const CUndoRecord* record = m_undo.GetRecord();
  return !(record->GetCategory() == 2 && m_selectionMode == 1 && !IsConversionKind(record->GetKind()));
}

// Does not consult CanUndo, so OnEditPaste can call it directly; the enabling rule acts only
// through the menu state.
void CImgPDoc::OnEditUndo() {
  qui::CWaitCursor wait;
  SetModifiedFlag(1);
  if (m_undo.Undo()) UpdateAllViews(nullptr);
}

void CImgPDoc::OnEditRedo() {
  qui::CWaitCursor wait;
  SetModifiedFlag(1);
  if (m_undo.Redo()) UpdateAllViews(nullptr);
}

bool CImgPDoc::OnFileSave() {
  const std::string path = GetPathName();
  if (m_readOnly || path.empty() || !qbase::IsFile(path)) return OnFileSaveAs();
  // Raised only around DoSave, so a save under a new name runs with it at 0.
  g_inPlaceSave = 1;
  const bool saved = DoSave(path);
  g_inPlaceSave = 0;
  return saved;
}

bool CImgPDoc::OnFileSaveAs() {
  std::string proposed = GetPathName();
  if (proposed.empty()) proposed = std::string(WorkDirectory()) + "*.tif";
  const std::string extension = qbase::ExtensionOf(proposed);
  const int found = extension.empty() ? -1 : ExtensionIndex(extension);
  int filterIndex = 0;
  if (found >= 0) {
    // When saving from the prompt, "plan.tif" is proposed as "plan.rvx" with filter 3; otherwise
    // it stays "plan.tif" with filter 1.
    if (m_savingFromPrompt) proposed = proposed.substr(0, proposed.size() - extension.size()) + ".rvx";
    filterIndex = m_savingFromPrompt ? kRvxFilter : found + 1;
  }
  CKFileDialog dialog(false, proposed, kSaveAsFilter, false, this);
  dialog.SetFilterIndex(filterIndex);
  qui::CWinApp* app = qui::AfxGetApp();
  if (dialog.DoModal(app ? app->GetMainWnd() : nullptr) != qui::IDOK) return false;
  const std::optional<qui::FileChoice> choice = qui::FileChoice{dialog.GetPathName(), dialog.GetFilterIndex()};
  // A name of a type that cannot be written here is refused, not saved as a TIFF under
  // that name.
  if (const std::string why = UnwritableSaveName(choice->path); !why.empty()) {
    qui::MessageBox(qbase::FileNameOf(choice->path) + "\n" + why, std::string(), qui::MB_OK | qui::MB_ICONEXCLAMATION);
    return false;
  }
  const std::string target = SaveAsTarget(choice->path, choice->filterIndex);
  const qui::CWaitCursor wait;
  // A failed write returns before SetPathName, so the document keeps its old path.
  if (!OnSaveDocument(target.c_str())) return false;
  // A .bmp copy leaves the document's own path as it was.
  if (!qbase::EqualNoCase(qbase::ExtensionOf(target), ".bmp"))
    SetPathName(target, !DocumentCreationState().backupInProgress);
  return true;
}

// Ids 33790 to 33793 give 1, 2, 4 and 8. The id must lie in that range, or the shift count is
// invalid.
void CImgPDoc::OnPointMode(unsigned id) { PointMode() = 1 << (id - kPointModeFirst); }

void CImgPDoc::OnPointModeNext() {
  PointMode() *= 2;
  // Stepping runs 2, 4, 8 and back to 2; mode 1 can be set only by its own command.
  if (PointMode() > 8) PointMode() = 2;
}

void CImgPDoc::SelectViewArea(CDPoint corner1, CDPoint corner2) {
  qui::CWaitCursor wait;
  ClearSelection(0);
  CRasterLayer* layer = Layer(m_currentLayer);
  if (layer) layer->SelectWindow(corner1, corner2, m_removeSelect);
  // With any action but 2 the selection stands and the undo steps are dropped; with 2 it is
  // converted at once as an undoable step.
  if (m_rasterSelectAction != 2)
    m_undo.Clear();
  else if (CRasterLayer::HasSelection(layer))
    VectorizeRasterSelection();
  UpdateAllViews(nullptr);
}

void CImgPDoc::VectorizeRasterSelection() {
  CRasterLayer* layer = Layer(m_currentLayer);
  if (!layer) return;
  SetModifiedFlag(1);
  if (!m_undo.CreateRecord(UndoVectorize, nullptr, 0)) return;
  const int converted = layer->Vectorize(&m_figures, 1);
  // Finished with 1 even if nothing was converted, since the revert below still goes through this
  // record.
  m_undo.FinishRecord(1);
  // Nothing converted with the delete option on: the erased raster comes back.
  if (!converted && ConvertSetting().deleteAfterConversion && m_undo.GetRecord()) m_undo.GetRecord()->RevertRaster();
}

// A non-null ui asks only for the command's state; null runs it. The result tells whether the id
// was handled, not whether the command succeeded, so a cancelled save still returns true.
bool CImgPDoc::OnOwnCmdMsg(unsigned id, qui::CCmdUI* ui) {
  if (OnVectorizeCmdMsg(id, ui) || OnResizeCmdMsg(id, ui)) return true;
  if (OnVectorOutputCmdMsg(id, ui)) return true;
  if (OnSelectCmdMsg(id, ui)) return true;
  if (OnImageCmdMsg(id, ui)) return true;
  if (OnEditCmdMsg(id, ui)) return true;
  // The view runs the visible-area selection; its enabling rule is the document's.
  if (id == kViewAreaCommand) {
    // Returning false leaves the id unhandled, so that the view can run it.
    if (!ui) return false;
    ui->Enable(m_selectionMode == 0 && m_rasterSelectAction != 2 && !CRasterLayer::IsEmpty(Layer(m_currentLayer)));
    return true;
  }
  const bool pointMode = id >= kPointModeFirst && id <= kPointModeLast;
  if (id != kUndoCommand && id != kRedoCommand && id != kSaveCommand && id != kSaveAsCommand && !pointMode &&
      id != kPointModeNext)
    return false;
  if (ui) {
    switch (id) {
      case kUndoCommand: ui->Enable(CanUndo() != 0); break;
      case kRedoCommand: ui->Enable(CanRedo() != 0); break;
      default:
        ui->Enable(true);
        // In mode 2 only id 33791 is checked, as 1 << 1 is 2.
        if (pointMode) ui->SetCheck((PointMode() & (1 << (id - kPointModeFirst))) ? 1 : 0);
        break;
    }
    return true;
  }
  switch (id) {
    case kUndoCommand: OnEditUndo(); break;
    case kRedoCommand: OnEditRedo(); break;
    case kSaveCommand: OnFileSave(); break;
    case kSaveAsCommand: OnFileSaveAs(); break;
    case kPointModeNext: OnPointModeNext(); break;
    // Only the four point-mode ids get here, because the test above has turned away other ids; a
    // new command needs its own case.
    default: OnPointMode(id); break;
  }
  return true;
}

}  // namespace quillarc
