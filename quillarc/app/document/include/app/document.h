// The drawing document: up to 64 raster layers under one figure list, with the paper
// and resolution it was made for, the drawing scale, the survey grid, the undo history
// and the command manager. This module holds its members, construction, the creation of
// a new drawing, closing, command routing and the small accessors other parts call.
#pragma once

#include <cstdint>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/drawingfile.h"
#include "app/undo.h"
#include "figures/figgroup.h"
#include "app/cmdmanager.h"
#include "figures/rasterlayer.h"
#include "figures/selection.h"
#include "qui/cursor.h"
#include "qui/docview.h"

namespace quillarc {

class CImgPDoc;

// The figure clipboard of the program (copy, cut and paste of figures).
CFigGroup& FigureClipboard();
// Installs the program's answer to the raster modules' messages (a message box).
void InstallRasterMessages();

// The one point mode of the point-mode commands, the main frame's popup and the Insert
// key: 1 free, 2 existing, 4 intersection, 8 on an element, 16 centre point; 2 at
// program start.
int& PointMode();

// Save-as: the extension table of the types that can be written (filter index =
// position + 1) and the filter string.
inline constexpr const char* kSaveAsExtensions[11] = {".tif", ".tiff", ".rvx", ".rvz", ".rvd", ".cg4",
                                                      ".g3",  ".g4",   ".rnl", ".pcx", ".bmp"};
extern const char* const kSaveAsFilter;
// The path saved for a name the user chose with a filter: the filter's extension is
// appended unless the name ends in one of the table's.
std::string SaveAsTarget(const std::string& chosen, int filterIndex);
// Why a chosen name cannot be saved (CP932): its extension names a raster type this
// program does not write, or a vector format the output commands write; empty when the
// name can be saved.
std::string UnwritableSaveName(const std::string& chosen);
// 1 only while the save command runs the framework's save.
extern int g_inPlaceSave;

// The new page values the new-document step asks for (sizes in mm, display unit for
// the custom sizes and margins as typed).
struct NewPageValues {
  double resolution = 200.0;
  int paperCode = 4;
  double customWidth = 297, customHeight = 210;
  int landscape = 1;
  double marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
};
// Asks for the new page; false cancels. The new-document dialog replaces the default,
// which accepts the values as given.
using NewDocumentDialog = bool (*)(NewPageValues* values);
void SetNewDocumentDialog(NewDocumentDialog dialog);
bool AcceptNewPageDefaults(NewPageValues* values);

// The converter program that turns the temporary DXF of a vector output into its target
// ("mevrand" beside the executable unless set; tests point it elsewhere, "" resets).
std::string VectorConverterProgram();
void SetVectorConverterProgram(const std::string& path);
// A hidden document made for output from source: its paper, resolution, scale and one
// blank layer per source layer with the layers' colours and names; null when none could
// be made. Closed with OnCloseDocument.
CImgPDoc* MakeOutputDocument(const CImgPDoc& source);
// Closes such a document (or one opened for a conversion) and gives the window back to
// the user's drawing (null: none).
void CloseOutputDocument(CImgPDoc* output, CImgPDoc* user);
// Lines of a text figure's text: a line ends at CR LF, LF or the two bytes 0xF0 0xC5.
// CountTextLines drops one trailing CR LF and counts the lines (an empty text has none);
// SplitTextLine gives line k, false when the text has fewer lines.
int CountTextLines(const std::string& text);
bool SplitTextLine(const std::string& text, int line, std::string* out);

// Application-wide values document creation reads.
struct DocumentCreation {
  int quietMode = 0;  // 0 normal, 1 made by a program path, 2 the scan command
  // The drawing a quiet-mode document copies its page and layers from (the caller's,
  // never "the active one": a hidden window is never activated).
  const CImgPDoc* quietSource = nullptr;
  bool backupInProgress = false;
  bool firstRequestDone = false;
};
DocumentCreation& DocumentCreationState();

// Called with each layer-table change of the active document (the main frame's layer box).
using LayerBoxUpdate = void (*)();
void SetLayerBoxUpdate(LayerBoxUpdate update);
void NotifyLayerTableChanged();
// Told of every command a document executes (the bar set's last used command).
using CommandUsedHook = void (*)(unsigned commandId);
void SetCommandUsedHook(CommandUsedHook hook);

// Width and height in mm of the landscape sheet of a paper code 0..11.
bool PaperTableSize(int code, int* width, int* height);

class CQlSrvrItem;

inline constexpr unsigned kZoomResetCommand = 33850;
inline constexpr int kMaxLayers = 64;

// Render flags of CImgPDoc::RenderToDib.
inline constexpr int kRenderAllFigures = 1;
inline constexpr int kRenderSelectedFigures = 2;
inline constexpr int kRenderRaster = 4;

// The drawing-file generation a path is read and written as: 4 for ".rvx"/".RVX", 3 for
// ".rvz"/".RVZ", 2 for ".rvd"/".RVD" or no extension, 0 for a raster file (mixed case
// included).
int DrawingFileGeneration(const std::string& path);
// The raster kit's format code of a save target's extension.
int RasterFormatForExtension(const std::string& extension);
// Every page of a multi-page TIFF as the document's layers (at most 64, message 50032
// beyond); 0 with the document unchanged (message 50020 naming the page) when a page
// cannot be loaded.
int LoadAllTiffPages(CImgPDoc* document, const std::string& path, const std::int32_t* colours);
// Shows the file's name and a message of the string table with the error icon; a failed
// write adds its reason (errorCode: the errno the write failed with, 0 when unknown).
void ShowFileMessage(const std::string& path, int messageId, int errorCode = 0);
// True, after a message naming the file and what it is, when an output name may not be
// written: a folder, a FIFO, a device, a socket, or a symbolic link that does not lead to a
// regular file of this user (a link that does is followed: the save replaces that file).
bool RefusedOutputName(const std::string& path);
// Asks whether the existing file path may be replaced ("<path> は既に存在します。\n上書きしますか?"
// with the title of the string captionId, 0 for none; No is the default). True on Yes.
bool ConfirmReplace(const std::string& path, unsigned captionId);
// Writes a one-bit page as a TIFF file at the resolution and pastes it into the layer at
// the origin, where it stays the layer's raster selection; false when either failed.
bool PastePage(CRasterLayer* layer, const PageBitmap& page, double dpiX, double dpiY);

// The TIFF page selector: the page of a multi-page file to open, copied into a
// single-page temporary file (> 0 chosen, < 0 cancelled, 0 failed), and the placing of a
// saved page into an existing TIFF (> 0 placed). The user picks the page in Tiffhold's
// LoadTiff window, and places a page into a multi-page target in its SaveTiff window; a
// single-page target is replaced (the save prompt confirmed overwriting it).
using TiffPageSelector = int (*)(const std::string& path, std::string* pageFile);
using TiffPagePlacer = int (*)(const std::string& target, const std::string& pageFile);
void SetTiffPageSelector(TiffPageSelector selector);
void SetTiffPagePlacer(TiffPagePlacer placer);
int SelectTiffPage(const std::string& path, std::string* pageFile);
int PlaceTiffPage(const std::string& target, const std::string& pageFile);
// 1 when the last open ended because the page choice was cancelled.
extern int g_pageSelectCancelled;
// 1 when the last open told the user why it failed (or the user refused it).
extern int g_openReported;

class CImgPView;
struct DevicePoint;

// The survey grid's store: lines and crossings in place coordinates (mm from the
// placement point along the grid's axes), and the numbered crossings in view.
struct GridLine {
  CDPoint a, b;
};
struct GridPoint {
  int keep = 0;
  CDPoint place;
  CDPoint world;
};
struct GridLabel {
  int number = 0;
  // Whether the label was picked and where (kept for the commands that move labels).
  int picked = 0;
  CDPoint pickedPoint;
  CDPoint place;
  int gridX = 0, gridY = 0;
  CDPoint world;
  int shown = 1;
};
// Of the lines through the segment a-b and each edge of quad, the first two crossings
// whose y (which 0) or x (which 1) lies in [low, high]; 1 when two were found.
int ClipLineToQuad(int which, double low, double high, CDPoint a, CDPoint b, const CDPoint quad[4], CDPoint out[2]);

class CImgPDoc : public qui::CDocument {
 public:
  CImgPDoc();
  ~CImgPDoc() override;

  bool OnNewDocument() override;
  void OnCloseDocument() override;
  bool SaveModified() override;
  int IsModified() override { return qui::CDocument::IsModified(); }
  void SetModifiedFlag(int modified = 1) override { qui::CDocument::SetModifiedFlag(modified); }
  // Writes the document as a drawing file or a raster file (docsave.cpp): the one way a
  // document is stored (an archive's Serialize would store nothing).
  bool OnSaveDocument(const char* path) override;
  // Reads a drawing file or a raster file into the document (docopen.cpp); false, with
  // a message naming the file and nothing kept, when it cannot be read.
  bool OnOpenDocument(const char* path) override;
  bool OnCmdMsg(unsigned id, qui::CCmdUI* ui) override;
  std::unique_ptr<CQlSrvrItem> OnGetEmbeddedItem();

  // ---- drawing files (docfiles.cpp) ----
  // Each writes the whole document through a temporary file; 1 written, 0 (message
  // 50016 naming the file) when not. The current layer ends at the last layer written.
  int WriteRvxFile(const std::string& path);
  int WriteRvzFile(const std::string& path);
  int WriteRvdFile(const std::string& path);
  // Each reads a drawing into the document and answers 1, or shows the file's name with
  // what was wrong and answers 0 with the document unchanged.
  int ReadRvxFile(const std::string& path);
  int ReadRvzFile(const std::string& path);
  int ReadRvdFile(const std::string& path);
  // 0 when the file exists and may not be written (message 50017 when asked), else 1.
  int CanOverwrite(const std::string& path, int showMessage);
  // A one-bit picture of the current layer's page size: flags kRender*; textPass 0 draws
  // the figures but texts and guide lines, 1 only the texts (their ink as set bits; a raster
  // save burns them into the layer first); allLayers draws every visible layer's raster
  // (else the current one) and only figures of visible layers.
  bool RenderToDib(PageBitmap* out, int flags, int textPass, int allLayers);
  // The .rvr companion: page 1 all visible layers together, then layers 2 .. n.
  int WriteRvrRaster(const std::string& path);
  // Layers 2 .. n as further pages of a TIFF file.
  int AppendLayersAsTiffPages(const std::string& path);
  // Takes a read drawing's layers, figures and header values.
  void InstallDrawing(DrawingFileContents* contents, bool withGrid);
  // ---- opening and saving (docopen.cpp, docsave.cpp) ----
  // A raster file as one layer, or every page as layers; 0 (message shown) when unreadable.
  int OpenRasterFile(const std::string& path, bool allPages);
  int SaveRasterFile(const std::string& path, const std::string& extension);

  // ---- layers ----
  // Makes layer k current (deselecting the raster of the one before); out of range does
  // nothing.
  void SetCurrentLayer(int k, int redraw);
  // A blank layer of layer 0's size; 0 (message 50032) at 64 layers.
  int AddLayer(const std::string& name, int colour, int updateBox);
  // Deletes layer d undoably with its figures; later layers' figures move down.
  void DeleteLayer(int d, int updateBox);
  // Takes layer i out of the block (null for a bad index) or puts one back at i.
  std::unique_ptr<CRasterLayer> TakeLayerAt(int i);
  void InsertLayerAt(int i, std::unique_ptr<CRasterLayer> layer);

  // ---- selection, as the undo records ask ----
  int GetCurrentCommandId() const { return static_cast<int>(m_cmdManager.GetActiveCommandID()); }
  // While a command runs, shows its cursor when it has one (the view's SetCursorIfAny) and
  // answers 1. The command manager sets it (SetCursorResource, with SetStandardCursor's
  // cross as the fallback).
  int ApplyCursor();
  // The running command made the undo record or is a selection tool.
  int KeepsSelectionAfterUndo() const;
  // Deselects the figures and the current layer's raster.
  void ClearSelection(int redraw);
  void ClearFigureSelection();
  // 1 when raster was deselected.
  int ClearRasterSelection();
  void StartMoveResize() { m_cmdManager.StartMoveResize(); }
  // Deselects the figures and the current layer's raster; when something was deselected
  // the undo history is dropped and the views are redrawn. 1 when something was.
  int ClearSelectionDroppingUndo();

  // ---- selection commands (docselect.cpp) ----
  // Select all (33481), Esc (33482), select none (33483), the add and remove modes of the
  // raster selection tools (33484, 33485), the select-and-cut and select-and-vectorise
  // modes (33489, 33490), deselect all (33730), redisplay (33847) and the raster-figure
  // colour switch (33885), with their menu states; false for any other id.
  bool OnSelectCmdMsg(unsigned id, qui::CCmdUI* ui);
  // Select all and select none are enabled: vector mode with figures in the list, raster
  // mode with a current layer that is not empty, outside select-and-vectorise mode.
  bool CanSelectAll() const;
  // Vector mode: the default selection runs and every figure on a visible layer is
  // selected (with the size filter on only visible, ungrouped non-text figures within its
  // limits). Raster mode: the rectangle area selection runs and the whole current page is
  // selected, and converted at once as one undo step in select-and-vectorise mode.
  void OnSelectAll();
  void OnSelectNone();
  void OnSelectAddMode();
  void OnSelectRemoveMode();
  // Each mode switched on clears the selection (and the undo history when that changed
  // something); select-and-vectorise also makes the selection mode raster and ends a
  // running size filter.
  void OnSelectCutMode();
  void OnSelectVectorizeMode();
  // The selection cleared (and the undo history with it when that changed something),
  // vector mode's sub-mode and a running size filter ended, the default selection started.
  void OnEscape();
  void OnDeselectAll();
  void OnRedraw();
  void OnToggleRasterColor();
  // The default selection command (object selection) becomes the running command.
  void StartDefaultSelect();
  // Recounts the guide lines of the figure list.
  int CountGuideLines();

  // ---- raster and image commands (docimage.cpp) ----
  // Turns by 90, 180 and 270 degrees of every layer (33421, 33424, 33423; one undo step
  // only for a one-layer drawing), 33420 (does nothing), invert of the current layer
  // (33735, 33764 with the wait cursor; one undo step), doubling the raster selection
  // (33734), cancel pick (33350), pick the previous selection again (33884) and exchange of
  // the selection image with the second work image (33883); false for any other id.
  bool OnImageCmdMsg(unsigned id, qui::CCmdUI* ui);
  void TurnAllLayers(double angle);
  void OnImageRotate90();
  void OnImageRotate180();
  void OnImageRotate270();
  void OnImageRotateAngle();
  void OnImageInvert();
  void OnImageInvertWait();
  // The raster selection scaled by 2 about the first corner of the selection's black
  // pixels (of the page's when there is no selection image); no undo step.
  void OnScaleSelectionDouble();
  void OnCancelPick();
  void OnReselectPrevious();
  void OnSwapSelectionImage();

  // ---- the size filter (sizefilter.cpp) ----
  // The current layer's speckle selection on or off at the size-filter limits of the
  // settings (mm times the x pixels per mm); nonzero on success.
  int SwitchSpeckleFilter(int on);
  // Leaves a running size filter: the speckle selection ended, the mode cleared.
  void EndSizeFilter();
  // The filter went on in another document: raster mode deselects first, then the
  // filter is left.
  void LeaveFilterMode();
  // The document's window was left: the selection cleared and the filter left.
  void OnDeactivateLeaveFilter();
  // The size-filter limits changed: a running filter deselects and starts again with them.
  void RestartSizeFilter();
  // Selects the raster of the current layer inside the window corner1-corner2 (raster
  // pixels), after clearing the selection; in select-and-vectorise mode the selection
  // is converted to figures at once, otherwise the undo history is dropped.
  void SelectViewArea(CDPoint corner1, CDPoint corner2);
  // Converts the current layer's raster selection into figures as one undoable step.
  void VectorizeRasterSelection();
  // Vectorises the picked raster, or the whole current layer, behind a progress dialog
  // whose Cancel takes everything back; one undo step. 1 when figures were made.
  int VectorizeFromWindow(bool wholeLayer);
  // The vectorise commands (33732 the pick, 33733 the layer, and the pick commands below)
  // and their menu states: OnVectorizeSelection (33732), OnVectorizeAll (33733) and
  // OnVectorizeSelectionPlain (33741) are its cases.
  bool OnVectorizeCmdMsg(unsigned id, qui::CCmdUI* ui);

  // ---- the pick's text, edge and smoothing commands (vectorize.cpp) ----
  // Each works on the current layer's raster pick in raster mode, and not while the layer
  // is being read (busy): null when there is no such pick.
  CRasterLayer* IdleRasterPick();
  // Vectorise text (33753): the pick read into text figures, through the outside OCR engine
  // when it is installed, else by the built-in recogniser with each character and line
  // confirmed by the user; one undo step. An abandoned or failed run takes its raster and
  // figures back; a failed one also drops the pick.
  void OnVectorizeText();
  // Edge edit (33387): the pick replaced by its outline, which is converted into figures
  // when the "Edge" setting asks for it; one undo step.
  void OnEdgeEdit();
  // The mode the edge edit's undo step keeps: 1 outline only, 2 with CAD or 4 with MAP
  // conversion, plus 0x10 when converted raster is deleted.
  static int EdgeEditMode();
  // Smoothing (33762): the pick vectorised (erased as it is converted) and the new figures
  // drawn back into the raster; one undo step. A failed conversion takes the raster back.
  void OnSmoothing();
  // Resize all (33740, always enabled): every layer to the paper and resolution of the
  // resize dialog, as one undo step when the drawing has one layer.
  bool OnResizeCmdMsg(unsigned id, qui::CCmdUI* ui);
  void OnResizeAll();

  // ---- figure editing commands (docedit.cpp) ----
  // What the program's clipboard holds: 0 nothing, 1 raster (the raster snapshot file),
  // 2 figures (the figure clipboard). One for all documents.
  static int& ClipboardKind();
  // Cut, copy, paste, delete, array copy, quarter turns, mirrors, group, ungroup and
  // rasterise (57634, 57635, 57637, 33351, 33357, 33378 to 33386) and their menu states.
  bool OnEditCmdMsg(unsigned id, qui::CCmdUI* ui);
  void OnEditCut();
  void OnEditCopy();
  void OnEditPaste();
  // Deletes the selection of the current layer (DeleteSelection) as one undo step: the
  // selected figures in vector mode, the raster selection in raster mode.
  void OnEditDelete();
  // Turns the selection about its centre by angle (radians, anticlockwise as seen):
  // OnRotateLeft90 a quarter turn, OnRotateRight90 minus one.
  void OnQuarterTurn(double angle);
  // Mirrors the selection: 0 left-right about the page's centre line, 1 upside down about
  // it, 2 and 3 the same about the selection's own centre lines. OnFlipHorizontal (0),
  // OnFlipVertical (1), OnFlipHorizontalInPlace (2), OnFlipVerticalInPlace (3).
  void OnMirror(int kind);
  void OnArrayCopy();
  // Groups (1, OnGroup) or ungroups (0, OnUngroup) the selected figures.
  void OnGrouping(int group);
  void OnRasterize();
  // Copies the selection into columns x rows cells (x pitch to the right, y pitch up the
  // page, in mm) as one undo step; vector cells that would start off the layer are left
  // out. 1 done.
  int ArrayCopySelection(int columns, int rows, double xPitch, double yPitch);
  // Draws the selected figures (texts too) into the current layer and removes them from
  // the list; 1 done, 0 (message shown, figures kept) when the raster could not be made.
  int RasterizeSelection();
  // The line-type and line-width boxes' choice applied to the selected figures: the line
  // type (which 1), the width (which 2) or both (0), as one undo step. Nothing happens
  // (no record, no modified mark) when no selected figure would change.
  void ChangeSelectionLineStyle(int lineType, int widthIndex, int which);

  // ---- vector output (vectoroutput.cpp) ----
  // Writes the figures as the vector file target. The character after the last '.' of its
  // file name decides the route: 'D' (.dxf, .dwg) the DXF writer, whose temporary file the
  // converter turns into the target (without a converter a .dxf target takes the
  // temporary by rename); any other the CAD format, which has no writer here. The
  // selection is cleared first. 1 written; 0 with message 50016 for no figures, a
  // temporary that cannot be made, a failed write or conversion, or a missing target.
  int WriteVectorOutput(const std::string& target);
  // The raster beside a DXF target: every layer merged into "<target less its extension>.tif";
  // a write-protected one is left (message 50017). 1 written.
  int WriteRasterImageForDxf(const std::string& target);
  // File > Output > Single (33306) and its menu state.
  void OnVectorOutputSingle();
  bool OnVectorOutputCmdMsg(unsigned id, qui::CCmdUI* ui);

  // ---- undo, redo, save and point mode ----
  int CanUndo() const;
  int CanRedo() const;
  void OnEditUndo();
  void OnEditRedo();
  bool OnFileSave();
  bool OnFileSaveAs();
  void OnPointMode(unsigned id);
  void OnPointModeNext();

  bool LockFiles(const std::string& path = std::string());
  void UnlockFiles();
  CRasterLayer* AttachCurrentLayer();
  void GetPageSize(int* width, int* height) const;
  void GetInputRange(int unit, double* min, double* max) const;
  double GetScaleRatio() const { return static_cast<double>(m_scaleNum) / m_scaleDen; }
  double MmToPixelLength(double length) const { return length * m_pixPerMmX; }
  bool HasSelection(int layer, bool withoutGuides) const;
  // The current layer's size in mm from its pixels.
  void GetLayerSizeMm(CDPoint* size) const;
  void PixelRectToMm(const CBBox& pixels, CBBox* mm) const;
  void PixelSizeToMm(double width, double height, double* widthMm, double* heightMm) const;
  // No rounding; MmToPixelArray is this over each point of an array.
  void MmToPixel(const CDPoint& mm, CDPoint* pixels) const;
  // The box of the selection in mm (vector mode: the selected figures, widened to the
  // smallest selection half size); false when there is none.
  bool GetSelectionExtent(CBBox* box, int layer) const;
  bool GetSelectionCenter(CDPoint* center) const;
  // The radius-and-centre dialog on a circle being drawn; 1 when the user changed a value
  // (written back), else 0. The selection is cleared either way.
  int EditRadiusAndCenter(CDPoint* centre, double* radius);
  // Selects the figure at index of the figure list; false for a bad index.
  bool SelectFigure(int index);
  // Draws layer index alone (its raster and its figures, guide lines left out) fitted
  // into rect of dc.
  void DrawLayerPreview(qui::CDC* dc, const qui::CRect& rect, int index);
  // Draws the visible layers: the others first, then the current one.
  void DrawLayers(CDrawContext* context);
  // Draws the current layer and the figures on dc (prepared by a view) through the first
  // view's context; while the drag preview is on only the selection, moved by it.
  void Draw(qui::CDC* dc);
  // Draws the document into a prepared context (the drag preview left out when restore
  // is set): the raster layers, then unselected figures, then the selected ones in the
  // selection colour.
  void DrawContents(CDrawContext* context, int restore);
  // The survey grid: rebuilt for the area the view shows, drawn (axis mark, then the
  // labels and lines once built), and grid coordinates (whole metres) to and from
  // world points.
  void BuildGridLines();
  void DrawGrid(CDrawContext* context);
  void GridToWorld(int gx, int gy, CDPoint* out) const;
  void WorldToGrid(CDPoint world, int* gx, int* gy) const;
  void PlaceToGrid(CDPoint place, int* gx, int* gy) const;
  // Where a label's text goes: beside the crossing at (x, y) (client), inside the view.
  DevicePoint PlaceGridLabel(CDrawContext* context, int x, int y, const std::string& text) const;
  // Every view takes the zoom reset command.
  void ResetZoomAllViews();
  // Every view's child frame takes its place in the cascade of document windows.
  void PlaceAllFrames();
  // The page size from the paper code's sheet (or the custom width and height), as it
  // is for landscape and turned for portrait.
  void SetPageSizeFromPaper();
  std::vector<std::string> LayerNames() const;
  int LayerCount() const { return static_cast<int>(m_layers.size()); }
  // The layer at index, or null.
  CRasterLayer* Layer(int index) const {
    return index >= 0 && index < LayerCount() ? m_layers[static_cast<std::size_t>(index)].get() : nullptr;
  }

  // ---- members ----
  int m_savingFromPrompt = 0;
  // The cursor of the running command (null for the standard one).
  qui::HCURSOR m_cursor = nullptr;
  int m_pickState = 0;
  // The raster layers, 1 to kMaxLayers while a drawing is open. Each is an object of
  // its own, so a pointer to a layer stays valid while layers are added or removed.
  std::vector<std::unique_ptr<CRasterLayer>> m_layers;
  int m_currentLayer = 0;
  int m_mainContourLayer = -1;
  int m_indexContourLayer = -1;
  CFigGroup m_figures;
  CFigSelection m_selection;
  int m_removeSelect = 0;
  int m_selectionMode = 0;  // 0 raster, 1 vector
  int m_filterSelect = 0;
  int m_rasterSelectAction = 0;
  int m_paperCode = 4;
  int m_customWidth = 297, m_customHeight = 210;
  int m_landscape = 1;
  double m_marginLeft = 0, m_marginTop = 0, m_marginRight = 0, m_marginBottom = 0;
  int m_pageWidth = 0, m_pageHeight = 0;
  double m_dpiX = 200.0, m_dpiY = 200.0;
  double m_pixPerMmX = 200.0 / 25.4, m_pixPerMmY = 200.0 / 25.4;
  double m_minSelHalfSize = 0;
  int m_outputRasterFlag = 0;
  int m_scaleNum = 1, m_scaleDen = 1;
  int m_gridOriginX = 0, m_gridOriginY = 0;
  double m_gridPlaceX = 0, m_gridPlaceY = 0;
  double m_gridAngle = 0;
  int m_gridFlipY = 0;
  int m_gridStepX = 100, m_gridStepY = 100;
  int m_gridPlaced = 0;
  std::vector<GridLabel> m_gridLabels;
  std::vector<GridLine> m_gridLines;
  std::vector<GridPoint> m_gridPoints;
  int m_gridBuilt = 0;
  int m_gridShown = 0;  // the grid display switch
  int m_outputCaller = 0;
  int m_readOnly = 0;
  double m_eraserX = 16.0, m_eraserY = 16.0;
  int m_eraserSize = 8, m_eraserShape = 1, m_eraserMode = 0;
  // The eraser editor's pen width (1 to 8) and patch size choice (0 32 x 32, 1 64 x 64).
  int m_eraserPenWidth = 1, m_eraserPatchChoice = 0;
  CUndoManager m_undo;
  COpCmdManager m_cmdManager;
  CDPoint m_relBase;
  // Point pairs kept by backup and restore (four values each).
  std::vector<std::array<double, 4>> m_backupList;
  int m_fileLock = -1;       // descriptor of the drawing file held open, -1 none
  int m_companionLock = -1;  // the companion raster file (.rvr)

 protected:
  bool OnOwnCmdMsg(unsigned id, qui::CCmdUI* ui) override;

 private:
  // The paper fields and the page size from new-page values.
  void TakePaper(const struct PaperSettings& paper);
  bool MakeSingleLayer();
  // The quiet-mode new document: the source's page, resolution, scale and blank layers.
  bool CopyPageAndLayers(const CImgPDoc* source);
  void FreeLayers();
  // Drawing files: the header of the document, the selection cleared before a write
  // (and the undo history with it when something was selected), the writers and readers.
  DrawingHeader MakeDrawingHeader(std::int32_t stamp) const;
  void ClearSelectionForSave();
  int WriteLayeredFile(const std::string& path, std::int32_t stamp);
  int ReadDrawingFile(const std::string& path, int generation);
  CImgPView* GridView() const;
  // The figures with the context's layer flags: the unselected ones when asked, then
  // the selected ones in the selection colour.
  void DrawFigures(CDrawContext* context, bool unselected);
  double GridScale() const;
  void PlaceToWorldPoint(CDPoint place, CDPoint* world) const;
};

}  // namespace quillarc
