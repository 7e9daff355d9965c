// The document's command manager: it creates a command object from a command id, keeps
// at most one main and one transparent command running (the transparent one runs over
// the main one, whose feedback is hidden meanwhile), routes command messages through
// them, hands the active command the view's mouse messages, cursor requests and command
// keys, and takes the commands that start drawing and selection commands.
#pragma once

#include <memory>

#include "app/operate.h"
#include "qui/cmdtarget.h"
#include "qui/geometry.h"

namespace qui {
class CDC;
}

namespace quillarc {

class CImgPDoc;
class CImgPView;

inline constexpr unsigned kDefaultSelectCommand = 33451;
inline constexpr unsigned kSelectObjectCommand = 33457;
inline constexpr unsigned kEndTransparentCommand = 33101;
inline constexpr unsigned kMoveResizeCommandId = 33389;
inline constexpr unsigned kZoomAreaCommand = 33854;
inline constexpr unsigned kRasterEraseCommandId = 33388;
inline constexpr unsigned kVectorModeCommand = 33486;
inline constexpr unsigned kRasterModeCommand = 33487;
inline constexpr unsigned kSizeFilterCommand = 33488;

// The command table: the commands live in the library above the window classes, which
// installs its table at program start (InstallCommands); until then no id has a command.
using CommandMaker = std::unique_ptr<VCKOperate> (*)(unsigned id);
using CommandCursorOf = unsigned (*)(unsigned id);
using CommandKnownOf = bool (*)(unsigned id);
void SetCommandTable(CommandMaker make, CommandCursorOf cursor, CommandKnownOf known);

// The command object of a command id (not started), or null for an id no command has.
std::unique_ptr<VCKOperate> MakeCommand(unsigned id);
// True when the table has a command for the id; the update handlers ask this, so that
// deciding a menu item's state never builds a command.
bool HasCommand(unsigned id);
// The cursor resource a command starts with (0 none).
unsigned CommandCursor(unsigned id);

class COpCmdManager;
// The commands that begin with dialogs the manager runs before any command object exists
// (the scale setting in survey mode, 33813, and the grid correction, 33765); the commands
// library installs the flow with its table. Until then both stay disabled.
using DialogCommandFlow = void (*)(COpCmdManager* manager, unsigned id);
void SetDialogCommandFlow(DialogCommandFlow flow);

class COpCmdManager : public qui::CCmdTarget {
 public:
  COpCmdManager() = default;
  // Deletes both commands without their End.
  ~COpCmdManager() override;
  COpCmdManager(const COpCmdManager&) = delete;
  COpCmdManager& operator=(const COpCmdManager&) = delete;

  // Creates and starts the command of the id (main, or transparent when set); 1 when
  // started, 0 for an id without a command or without a document.
  int CreateCommand(unsigned id, int transparent);
  // Starts the object (owned from here on): a transparent start ends the running
  // transparent command and hides the main feedback; a main start ends both. 0 for null.
  int StartCommand(VCKOperate* command, unsigned id, unsigned cursor, int transparent);
  // Ends and deletes the transparent (with restore: the main feedback and cursor come
  // back) or the main command.
  void EndCommand(int transparent, int restore);
  // CreateCommand, then the selection cleared and vector selection mode; 0 when nothing
  // was created.
  int RunCommand(unsigned id, int transparent);
  void StartDefaultSelect();
  // Switches the document to vector (33486) or raster (33487) selection: the selection
  // is cleared (and the undo history with it when that changed something); vector mode
  // ends a running size filter and starts the default selection, raster mode the
  // rectangle area selection. Nothing while a command is between its points.
  void ToggleSelectionMode(unsigned id);

  VCKOperate* GetActiveCommand() const { return m_transparent ? m_transparent : m_main; }
  unsigned GetActiveCommandID() const { return GetActiveCommand() ? GetActiveCommand()->GetID() : 0; }
  int IsGuideLineCommand() const { return GetActiveCommandID() >= 33661 && GetActiveCommandID() <= 33699 ? 1 : 0; }

  // The transparent command's routing, else the main command's, then the manager's own.
  bool OnCmdMsg(unsigned id, qui::CCmdUI* ui) override;
  // The active command's feedback, drawn in a repaint; nothing while it is busy.
  int DrawFeedback(CDrawContext* context);

  // Mouse messages (client points of view). A left press reaches the command only when
  // the last mouse point was usable (the document's pick state).
  void OnLButtonDown(unsigned flags, qui::CPoint point, CImgPView* view);
  void OnLButtonUp(unsigned flags, qui::CPoint point, CImgPView* view);
  void OnLButtonDblClk(unsigned flags, qui::CPoint point, CImgPView* view);
  // Nonzero when the command took the click; else a transparent command at step 0 ends
  // (and answers 1), or the context menu of the selection mode opens at the click (0).
  int OnRButtonDown(unsigned flags, qui::CPoint point, CImgPView* view);
  // The context menu's resource: vector mode 106 with figures selected, else 104; raster
  // mode 105 while the current layer holds a raster selection, else 103. 0 without a
  // document.
  unsigned ContextMenuResource() const;
  void OnRButtonUp(unsigned flags, qui::CPoint point, CImgPView* view);
  void OnMouseMove(unsigned flags, qui::CPoint point, CImgPView* view);
  int OnSetCursor(CImgPView* view, unsigned hitTest);
  void OnArrowKey(unsigned id);
  void OnEnterKey(CImgPView* view);
  void OnViewActivate(int state);
  // The figure list changed from outside the running commands (undo, redo, delete,
  // paste): each command drops what it held of the list.
  void FiguresChanged();

  // Alt+Space: the drag image of the moving commands; any other command turns the
  // preview off.
  void DrawDragImage(qui::CDC* dc);
  // What the undo records ask of the running command (an annotation record undone or
  // redone: the running command hears of it).
  void PrevBalloonNumber() { StepAnnotationRecord(-1); }
  void NextBalloonNumber() { StepAnnotationRecord(1); }
  // The running command's step (0 without one), and setting it.
  int StepCounter() const;
  void SetStepCounter(int step);
  // The running polyline editor's split figure: the list index the split record gives.
  void SetSplitIndex(int index);
  // A change of the selection (undo, redo, delete, a quarter turn, a mirror) while move and
  // resize runs: its frame is fitted to the selection again (UpdateMoveResizeFrame).
  void RefitMoveResize();
  // The document's views let the mouse pointer go.
  void ReleaseCursorClip();
  // The document's service: move and resize of the selection starts (no undo record of
  // its own: undo and redo call it).
  void StartMoveResize();

  CImgPDoc* m_document = nullptr;
  unsigned m_nMainID = 0, m_nTransID = 0;
  unsigned m_nMainCursor = 0, m_nTransCursor = 0;
  // The pointer of a running command that switches its mode: shown now, and kept as its
  // cursor for the restore after a transparent command.
  void SetCommandCursor(const VCKOperate* command, unsigned cursor);
  // The running commands, owned.
  VCKOperate* m_main = nullptr;
  VCKOperate* m_transparent = nullptr;

 private:
  void OnRunCommand(unsigned id);
  // Runs the command, then drops the undo history (33748, 33749, 33755).
  void OnRunDroppingUndo(unsigned id);
  void OnUpdateRunCommand(qui::CCmdUI* ui);
  void OnGuideCommand(unsigned id);
  void OnSelectCommand(unsigned id);
  void OnUpdateSelectCommand(qui::CCmdUI* ui);
  void OnEndTransparent(unsigned id);
  void OnRasterErase(unsigned id);
  void OnUpdateRasterErase(qui::CCmdUI* ui);
  void OnTransformCommand(unsigned id);
  void OnUpdateTransformCommand(qui::CCmdUI* ui);
  void OnCopyToClipboard(unsigned id);
  void StepAnnotationRecord(int direction);
  void OnEndPointMove(unsigned id);
  void OnUpdateFigureEdit(qui::CCmdUI* ui);
  void OnZoomArea(unsigned id);
  void OnGridCorrect(unsigned id);
  void OnUpdateGridCorrect(qui::CCmdUI* ui);
  void OnRasterCorrect(unsigned id);
  void OnUpdateRasterCorrect(qui::CCmdUI* ui);
  void OnTextRecognition(unsigned id);
  void OnUpdateTextRecognition(qui::CCmdUI* ui);
  void OnScaleSetting(unsigned id);
  void OnUpdateScaleSetting(qui::CCmdUI* ui);
  // The object property sheet over the selected figures (enabled with a selection).
  void OnObjectPanel(unsigned id);
  void OnUpdateObjectPanel(qui::CCmdUI* ui);
  // The layer commands: delete, make current, add, move and copy the selected figures to
  // another layer, and the layer settings.
  void OnLayerCommand(unsigned id);
  void OnUpdateLayerCommand(qui::CCmdUI* ui);
  // The line type and width of the selected figures, as one undo step (the document's
  // OnChangeLineType, 33742).
  void OnLineTypeChange(unsigned id);
  void OnUpdateLineTypeChange(qui::CCmdUI* ui);
  // The filter settings: the main frame's filter size dialog.
  void OnFilterSettings(unsigned id);
  // The size filter (33488) on or off; switching it on ends the main command unless it
  // is an area selection.
  void OnSizeFilter(unsigned id);
  void OnUpdateSizeFilter(qui::CCmdUI* ui);
  void OnUpdateSelectionMode(qui::CCmdUI* ui);
  void OnUpdateFilterSettings(qui::CCmdUI* ui) { ui->Enable(true); }
  void OnMoveResize(unsigned id);
  void SetDocumentCursor(unsigned cursor);
  // Tracks the first popup of the context menu at the click (client point of view); the
  // chosen command runs through the main frame's routing.
  void ShowContextMenu(qui::CPoint point, CImgPView* view);
};

}  // namespace quillarc
