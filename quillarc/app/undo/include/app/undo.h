// The one-step undo history of a drawing document: at most one record of the last
// editing operation, which can be undone and then redone, back and forth. Records of
// raster operations keep their raster in the manager's four snapshot files (two page
// images, two selection images), made with the document and removed with it.
//
// Calling order of an operation: CreateRecord (skip the operation when it answers 0),
// change the document, FinishRecord(1) on success or (0) on failure, refresh the views.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "figures/figgroup.h"
#include "geometry/points.h"

namespace quillarc {

class CImgPDoc;
class CFigGroup;
struct CRasterLayer;

// Operation kinds (the number given to CreateRecord).
enum UndoKind : int {
  UndoResizeAll = 1,
  UndoImageInvert,
  UndoLevelCorrect,
  UndoImageTurn,
  UndoVectorize,
  UndoRasterLine,
  UndoRasterArc,
  UndoRasterCircle,
  UndoVectorizeText,
  UndoRasterizeFigures,
  UndoRasterCut,
  UndoRasterPaste,
  UndoRasterDelete,
  UndoRasterErase,
  UndoRasterMoveResize,
  UndoRasterRotate,
  UndoRasterFlip,
  UndoRasterLevelWindow,
  UndoCut,
  UndoPaste,
  UndoDelete,
  UndoMoveResize,
  UndoRotate,
  UndoFlip,
  UndoAddFigure,
  UndoAddRectangle,
  UndoAddDimension,
  UndoTextReplace,
  UndoLineStyle,
  UndoReplaceFigure,
  UndoEditFigure,
  UndoEditFigures,
  UndoEditTexts,
  UndoEdgeEdit,
  UndoStretchAdd,
  UndoAddFigures,
  UndoJoin,
  UndoSmoothing,
  UndoRasterCorrect,
  UndoRightAngle,
  UndoRasterLayerMove,
  UndoLayerMove,
  UndoRasterLayerCopy,
  UndoLayerCopy,
  UndoRasterTransform,
  UndoTransform,
  UndoRasterTransformCopy,
  UndoTransformCopy,
  UndoRasterArrayCopy,
  UndoArrayCopy,
  UndoStretch,
  UndoExplodePolyline,
  UndoSplit,
  UndoReplaceSelected,
  UndoMeasureChange,
  UndoProperties,
  UndoGroup,
  UndoUngroup,
  UndoAddFigureBlock,
  UndoRasterMirror,
  UndoDeleteLayer,
};

// A conversion (vectorise, vectorise text) takes its figures back and reloads the page it
// kept with its pick: its steps hold in either selection mode and over a cleared selection.
inline bool IsConversionKind(int kind) { return kind == UndoVectorize || kind == UndoVectorizeText; }

class CUndoManager;

// Data of the kinds that change figures in place at listed indices (32, 56).
struct UndoIndexList {
  int count = 0;
  const int* indices = nullptr;
};
// The change block of a line-style change (29), handed over to the record: the old
// styles of the selected figures in list order and the style they all get (the type
// unless which is 2, the width unless which is 1).
struct LineStyleChange {
  CLineStyleList old;
  int lineType = 0;
  int widthIndex = 0;
  int which = 0;
};
// The level-correction data of kind 3.
struct LevelLineData {
  CDPoint p1, p2;
  std::int32_t negate = 0;
};
// The polygon of a text replacing raster (28): its vertices as the raster selection
// takes them.
struct UndoPolygonBlock {
  std::int32_t count = 0;
  CDPoint points[5];
};

// One remembered operation. Begin takes the state before it, Finish (for some kinds)
// the state after; Undo and Redo set the manager's availability flags themselves.
class CUndoRecord {
 public:
  explicit CUndoRecord(CUndoManager* manager) : m_manager(manager) {}
  virtual ~CUndoRecord() = default;
  CUndoRecord(const CUndoRecord&) = delete;
  CUndoRecord& operator=(const CUndoRecord&) = delete;

  virtual int GetKind() const = 0;
  virtual int Begin(void* data) {
    (void)data;
    return 1;
  }
  virtual int Finish() { return 1; }
  virtual int Undo() = 0;
  virtual int Redo() = 0;
  virtual void SetValue(int value) { (void)value; }
  virtual void SetWindow(CDPoint p1, CDPoint p2) {
    (void)p1;
    (void)p2;
  }
  virtual void RevertRaster() {}
  // 1 figures, 2 raster.
  virtual int GetCategory() const { return 1; }
  // Tells records apart for the life of the program (a new record may take a freed
  // one's address).
  std::uint64_t Serial() const { return serial_; }

 protected:
  CUndoManager* m_manager;

 private:
  static std::uint64_t NextSerial() {
    static std::atomic<std::uint64_t> next{0};
    return ++next;
  }
  const std::uint64_t serial_ = NextSerial();
};

// Makes the record of a kind (1..61); data goes to the constructor of kinds 27 and 34.
std::unique_ptr<CUndoRecord> MakeUndoRecord(int kind, CUndoManager* manager, void* data);
std::unique_ptr<CUndoRecord> MakeRasterUndoRecord(int kind, CUndoManager* manager, void* data);
// How many figures a dimension command of the code appends (-1 for a bad code).
int UndoDimensionCount(int code);

class CUndoManager {
 public:
  // Names and creates the four snapshot files (message 50011 when they cannot be made).
  CUndoManager();
  // Removes the four files.
  ~CUndoManager();
  CUndoManager(const CUndoManager&) = delete;
  CUndoManager& operator=(const CUndoManager&) = delete;

  int CreateRecord(int kind, void* data, int value);
  void FinishRecord(int ok);
  int Undo();
  int Redo();
  void Clear();
  int CanUndo() const { return m_record && (m_undo1 || m_undo2); }
  int CanRedo() const { return m_record && (m_redo1 || m_redo2); }
  int GetUndoCategory() const { return CanUndo() ? m_record->GetCategory() : 0; }
  int GetRedoCategory() const { return CanRedo() ? m_record->GetCategory() : 0; }
  int GetCreatorCommand() const { return m_creatorCommand; }
  // Hands a value to the open record's hook (CallRecordHook): an appended-figures record
  // adds 100 times it to its code, so undo takes only the figures made.
  void SetRecordValue(int value);
  void SetRecordWindow(CDPoint p1, CDPoint p2);
  CUndoRecord* GetRecord() const { return m_record.get(); }

  // The current record set aside with its flags and a copy of the four snapshot files, for
  // an operation that may be taken back whole (a cancelled conversion): RestoreRecord gives them
  // back, so the undo offered before the operation is offered again. Dropping a held record
  // removes its copies.
  class Held {
   public:
    Held() = default;
    Held(Held&&) = default;
    Held& operator=(Held&&) = default;
    ~Held();
    // False when the snapshot files could not be copied: nothing is held then.
    explicit operator bool() const { return record_ != nullptr; }

   private:
    friend class CUndoManager;
    std::unique_ptr<CUndoRecord> record_;
    CRasterLayer* layer_ = nullptr;
    std::int32_t flags_[4] = {}, values_[4] = {}, modes_[3] = {};
    std::string copies_[4];
  };
  // Holds the current record (none when there is none or its files cannot be copied) and
  // leaves the manager without one.
  Held HoldRecord();
  // Puts a held record and its snapshot files back in place of the current record.
  void RestoreRecord(Held held);

  // A snapshot that could not be written or read inside a step: the step stops, the
  // document is put back as it was and the message names the file.
  void ReportSnapshotFailure(const std::string& path);

  CImgPDoc* m_doc = nullptr;
  CRasterLayer* m_layer = nullptr;
  CFigGroup* m_figures = nullptr;
  std::unique_ptr<CUndoRecord> m_record;
  std::int32_t m_savedSelectionMode = 0;
  std::int32_t m_savedFilterSelect = 0;
  std::int32_t m_savedRasterSelectAction = 0;
  std::int32_t m_undo1 = 0;
  std::int32_t m_undo2 = 0;
  std::int32_t m_redo1 = 0;
  std::int32_t m_redo2 = 0;
  std::string m_imageFiles[2];
  std::string m_selFiles[2];
  std::int32_t m_creatorCommand = 0;
  std::int32_t m_value = 0;
  std::int32_t m_srcLayer = 0;
  std::int32_t m_dstLayer = 0;

 private:
  // An undo or redo step with the refresh after it.
  int RunStep(bool undo);
  // Runs one step of the record; a raster step that fails part-way puts the layers'
  // images, the figures and the flags back as they were.
  template <class Step>
  int Guarded(Step step, bool* failed);
  bool m_stepFailed = false;
  std::string m_failedFile;
};

}  // namespace quillarc
