// The outputs of a conversion: the corrected raster and the vector file (DXF through the
// converter program, or the CAD maker's format through its writer).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>

#include "exchange/converterwarnings.h"
#include "exchange/dxfwriter.h"
#include "exchange/piwwriter.h"
#include "plenmarch/batchjob.h"
#include "plenmarch/runstate.h"
#include "hostscope.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/process.h"
#include "qbase/tempfiles.h"
#include "qimaging/tiffpages.h"
#include "shell/filereasons.h"
#include "rastkit/owned_image.h"
#include "rastkit/rastfile.h"
#include "recognition/conversion.h"

extern char** environ;

namespace plenmarch {

using quillarc::CRasterLayer;
using quillarc::OutputNameProblem;

namespace {

constexpr int kTiffFormat = 10;

constexpr const char* kTemporarySuffixes[] = {".tmp", ".tif", ".dxf", ".piw"};

// Temporaries of a target live beside it, hidden, and are the job's own (O_EXCL). The first
// time a job writes into a folder, the temporaries a killed run left there go (ours only:
// the exact names, unchanged for an hour, or abandoned by the replace that wrote them). A
// run that knows itself alone in the folder removes them all before (see
// RemoveConversionTemporaries).
std::string TemporaryBeside(const std::string& folder, const char* suffix) {
  static std::set<std::string> swept;
  if (swept.insert(folder).second) {
    for (const char* own : kTemporarySuffixes)
      qbase::RemoveStaleTempFiles(folder, ".plenmarch-", own, qbase::kStaleTempAge);
    qbase::RemoveStaleTempFiles(folder, ".mevrand-", ".tmp", qbase::kStaleTempAge);
    qbase::RemoveAbandonedReplaceTemps(folder, ".plenmarch-");
  }
  return qbase::CreateTempFile(folder, ".plenmarch-", suffix);
}

// A target the user marked read-only: no write permission for anyone (what the file
// manager's read-only switch sets), or one this user may not write.
bool IsWriteProtected(const std::string& path) {
  struct stat st {};
  if (::stat(qbase::NativePath(path).c_str(), &st) != 0) return false;
  return (st.st_mode & 0222) == 0 || qbase::IsReadOnly(path);
}

// Writes an image in a format; false when the file cannot be opened or the kit fails.
bool ExportImage(const std::string& path, rastImage image, int format) {
  std::FILE* file = std::fopen(qbase::NativePath(path).c_str(), "wb");
  if (!file) return false;
  bool ok = rastExportImage(file, image, format, nullptr, nullptr, nullptr) != 0;
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

// Removes a temporary file when it goes out of scope unless it was kept.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) qbase::RemoveFile(path_);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  bool empty() const { return path_.empty(); }
  // Renames the file over the target (with the mode and group a replace keeps); the
  // file is the target's from then on.
  bool MoveTo(const std::string& target) {
    if (!OutputNameProblem(target).empty()) {
      errno = ELOOP;
      return false;
    }
    if (!qbase::ReplaceWithTemporary(path_, target)) return false;
    path_.clear();
    return true;
  }

 private:
  std::string path_;
};

// Why a write failed, in the main window's words without their final "。" (the reason
// stands in brackets). A name taken by a file where a folder belongs reads as such.
std::string WriteFailureReason(int error) {
  std::string reason = quillarc::FileErrorReason(error == EEXIST ? ENOTDIR : error);
  const std::string stop = "。";
  if (reason.size() >= stop.size() && reason.compare(reason.size() - stop.size(), stop.size(), stop) == 0)
    reason.resize(reason.size() - stop.size());
  return reason;
}

// A save that failed: the target and below it the reason, as the main window gives it
// (the folder's state first, then the error the write left).
void ShowSaveFailure(int messageId, const std::string& target, int error) {
  std::string reason =
      error == ENOMEM ? "メモリが足りません" + MemoryLimitNote() : quillarc::WriteFailureReason(target, error);
  // A write past the file size limit says which limit, as one past the memory limit does.
  if (const std::string limit = error == EFBIG ? FileSizeLimitNote() : std::string(); !limit.empty()) {
    if (const std::string_view stop = "。"; reason.ends_with(stop)) reason.resize(reason.size() - stop.size());
    reason += limit + "。";
  }
  ShowJobMessage(messageId, reason.empty() ? target : target + "\n" + reason);
}

// The converter writes its settings file ("mevrand-*.chg", a few lines) into the per-user
// temporary folder (qbase::TempFolder()). Whether a file of that size can be written
// there now: empty when it can, else the folder and the reason.
std::string TemporaryFolderProblem() {
  const std::string runtime = qbase::RuntimeFolder();
  if (runtime.empty()) return {};
  const std::string folder = runtime + "tmp/";
  errno = 0;
  const std::string temp = qbase::TempFolder();
  int error = temp.empty() ? (errno ? errno : EACCES) : 0;
  if (!temp.empty()) {
    const std::string probe = qbase::CreateTempFile(temp, ".plenmarch-", ".tmp");
    const int fd = probe.empty() ? -1 : ::open(qbase::NativePath(probe).c_str(), O_WRONLY | O_CLOEXEC);
    static constexpr char kSettings[] = "CMD_ALL\nCNV_VER\n0\n";
    if (fd < 0 || ::write(fd, kSettings, sizeof kSettings - 1) != static_cast<ssize_t>(sizeof kSettings - 1) ||
        ::fsync(fd) != 0)
      error = errno ? errno : EIO;
    if (fd >= 0) ::close(fd);
    if (!probe.empty()) qbase::RemoveFile(probe);
  }
  if (error == 0) return {};
  return "一時フォルダ " + folder + " に書き込めません（" + WriteFailureReason(error) + "）";
}

}  // namespace

void RemoveConversionTemporaries(const std::string& folder) {
  for (const char* own : kTemporarySuffixes)
    qbase::RemoveStaleTempFiles(folder, ".plenmarch-", own, std::chrono::seconds(0));
  qbase::RemoveAbandonedReplaceTemps(folder, ".plenmarch-");
}

bool CBatchJob::AppendPage(const std::string& file, rastImage page) {
  TemporaryFile pageFile(TemporaryBeside(qbase::FolderOf(file), ".tif"));
  return !pageFile.empty() && ExportImage(pageFile.path(), page, kTiffFormat) &&
         qimaging::AppendTiffPages(file, pageFile.path(), 1, 1);
}

// The raster in the target's format: every layer as a page of a TIFF (multiLayer: the
// layers after the first joined as pages, AppendPages), else all layers in one picture
// (MakeLayerDib).
bool CBatchJob::WriteRasterTemporary(const std::string& temporary, int format, bool multiLayer) {
  if (multiLayer) {
    // Each page to a file of its own, then all joined in one pass (appending them one by one
    // would copy the pages before each again).
    if (!ExportImage(temporary, layers_[0]->m_image, format)) return false;
    std::vector<std::unique_ptr<TemporaryFile>> pages;
    std::vector<std::string> files = {temporary};
    for (std::size_t i = 1; i < layers_.size(); ++i) {
      PumpPendingMessages();
      pages.push_back(std::make_unique<TemporaryFile>(TemporaryBeside(qbase::FolderOf(temporary), ".tif")));
      if (pages.back()->empty() || !ExportImage(pages.back()->path(), layers_[i]->m_image, kTiffFormat)) return false;
      files.push_back(pages.back()->path());
    }
    return qimaging::JoinTiffPages(files, temporary);
  }
  if (layers_.size() == 1) return ExportImage(temporary, layers_[0]->m_image, format);
  rastkit::OwnedImage all(rastCopyImage(layers_[0]->m_image));
  bool ok = all != nullptr;
  for (std::size_t i = 1; ok && i < layers_.size(); ++i) ok = rastOrImage(all.get(), layers_[i]->m_image, 0) != 0;
  return ok && ExportImage(temporary, all.get(), format);
}

// A symbolic link is never written through here (its target may lie outside the output
// folder, or be another user's file); nor is a FIFO, a device or a socket.
bool CBatchJob::CheckOutputNames() {
  std::vector<std::string> targets = {qbase::JoinPath(outputFolder_, qbase::FileNameOf(input_))};
  if (settings_.VECT) targets.push_back(VectorTarget());
  for (const std::string& target : targets)
    if (const std::string problem = OutputNameProblem(target); !problem.empty()) {
      ShowJobMessage(kMsgCannotSave, target + "\n" + problem);
      return false;
    }
  // A read-only vector file would stay beside a new raster it does not belong to.
  if (settings_.VECT && IsWriteProtected(targets.back())) {
    ShowJobMessage(kMsgReadOnly, targets.back());
    return false;
  }
  return true;
}

namespace {

// With VECT the vector file under the raster's name belongs to the raster being replaced: it
// is moved to a hidden name beside it before the new raster takes the name, removed once the
// raster is in place, and put back when it is not. A run stopped before the new vector file
// is written so never leaves a raster beside the vectors of another scan.
class VectorSetAside {
 public:
  VectorSetAside(const std::string& vector, bool on) : vector_(vector) {
    struct stat st {};
    if (!on || ::lstat(qbase::NativePath(vector).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    aside_ = TemporaryBeside(qbase::FolderOf(vector), ".tmp");
    if (aside_.empty() || ::rename(qbase::NativePath(vector).c_str(), qbase::NativePath(aside_).c_str()) != 0) {
      error_ = errno ? errno : EIO;
      if (!aside_.empty()) qbase::RemoveFile(aside_);
      aside_.clear();
    }
  }
  ~VectorSetAside() {
    if (!aside_.empty()) ::rename(qbase::NativePath(aside_).c_str(), qbase::NativePath(vector_).c_str());
  }
  VectorSetAside(const VectorSetAside&) = delete;
  VectorSetAside& operator=(const VectorSetAside&) = delete;
  // The errno when the old vector file could not be moved aside (the raster is then not
  // written), else 0.
  int error() const { return error_; }
  // The raster is in place: the old vector file goes; true when there was one.
  bool Drop() {
    if (aside_.empty()) return false;
    qbase::RemoveFile(aside_);
    aside_.clear();
    return true;
  }

 private:
  std::string vector_, aside_;
  int error_ = 0;
};

}  // namespace

bool CBatchJob::SaveRaster(const std::string& target) {
  if (IsWriteProtected(target)) {
    ShowJobMessage(kMsgReadOnly, target);
    return false;
  }
  const std::string extension = qbase::ExtensionOf(target);
  const bool tiff = IsTiffExtension(extension);
  const bool multiLayer = tiff && layers_.size() > 1;
  errno = 0;
  TemporaryFile temporary(TemporaryBeside(qbase::FolderOf(target), ".tmp"));
  if (temporary.empty()) {
    ShowSaveFailure(kMsgCannotSave, target, errno);
    return false;
  }
  // One page over a multi-page TIFF joins its pages (no page is lost): where the placer
  // puts it, else at the end.
  const int pagesBefore = tiff && !multiLayer ? qimaging::TiffPageCount(target) : 0;
  const bool append = pagesBefore > 1;
  if (append && placer_) {
    // The placer reports its own failures (and a cancel is none); a page that cannot be
    // written for it is reported here.
    if (!WriteRasterTemporary(temporary.path(), RasterFormatOfExtension(extension), false)) {
      const int writeError = errno;
      PumpPendingMessages();
      ShowSaveFailure(kMsgRasterExport, target, writeError);
      return false;
    }
    VectorSetAside old(VectorTarget(), settings_.VECT != 0);
    if (old.error()) {
      ShowSaveFailure(kMsgCannotSave, VectorTarget(), old.error());
      return false;
    }
    const bool placed = placer_(target, temporary.path());
    PumpPendingMessages();
    if (placed) rasterOutput_ = target, oldVectorRemoved_ = old.Drop();
    return placed;
  }
  bool written =
      append ? qbase::CopyFile(target, temporary.path(), true) && AppendPage(temporary.path(), layers_[0]->m_image)
             : WriteRasterTemporary(temporary.path(), RasterFormatOfExtension(extension), multiLayer);
  const int writeError = errno;
  PumpPendingMessages();
  if (!written) {
    ShowSaveFailure(kMsgRasterExport, target, writeError);
    return false;
  }
  VectorSetAside old(VectorTarget(), settings_.VECT != 0);
  if (old.error()) {
    ShowSaveFailure(kMsgCannotSave, VectorTarget(), old.error());
    return false;
  }
  errno = 0;
  if (!temporary.MoveTo(target)) {
    ShowSaveFailure(kMsgCannotSave, target, errno);
    return false;
  }
  oldVectorRemoved_ = old.Drop();
  if (append) {
    ShowJobMessage(kMsgPagesAppended, target);
    // The page is the file's last: its layer takes its number, as a page of a multi-page
    // scan does, so that raster page n and LAYERn belong together.
    const std::string page = std::to_string(pagesBefore + 1);
    layers_[0]->SetName("LAYER" + page);
    ReportJobNote("note: appended as page " + page + " of " + target +
                  (settings_.VECT ? ", its vectors on LAYER" + page : std::string()));
  }
  PumpPendingMessages();
  rasterOutput_ = target;
  return true;
}

namespace {

constexpr std::int32_t kVectorizerOutOfMemory = 27;

// Why the vectoriser failed, from its status, for the message "ベクタ化できませんでした".
std::string VectorizeFailureReason(std::int32_t status) {
  switch (status) {
    case kVectorizerOutOfMemory: return "メモリが足りません" + MemoryLimitNote();
    case 24: return "ベクタ化の内部エラーです";
    default: return "ベクタ化の状態 " + std::to_string(status);
  }
}

}  // namespace

// The finest resolution recognition follows strokes at: past it a stroke is tens of pixels
// wide and the steps along its edges read as corners (a circle of a 200 dpi scan brought to
// 2000 dpi came out as hundreds of lines).
constexpr double kRecognitionDpi = 1200;

bool CBatchJob::VectorizeAndWrite() {
  const CBatchSettings& s = settings_;
  // A finer page, whose raster is written already, is vectorised at that resolution; its
  // vectors keep their size in millimetres.
  if (dpiX_ > kRecognitionDpi || dpiY_ > kRecognitionDpi) {
    const double x = dpiX_, y = dpiY_;
    SetWorkStage("bringing the pages to the resolution of vectorising");
    ResampleLayers(kRecognitionDpi);
    if (outOfMemory_) {
      ShowJobMessage(kMsgVectorizeFailed, VectorizeFailureReason(kVectorizerOutOfMemory));
      return false;
    }
    char text[200];
    std::snprintf(text, sizeof text,
                  "note: vectorised at %g dpi, the finest recognition works at (the raster keeps %g x %g dpi)",
                  kRecognitionDpi, x, y);
    ReportJobNote(text);
  }
  const double toMm = s.CNVUNIT == 1 ? 25.4 : 1.0;
  quillarc::ConversionSettings conversion;
  conversion.mode = R2vModeOfNumber(s.CNVMODE);
  conversion.smoothing = s.CNVSMOOTH;
  conversion.maxLineWidth = s.MAXLINEWIDTH * toMm;
  conversion.snapHorizontalVertical = s.CADHORIVERT;
  conversion.snapAngleTolerance = s.CADHORIVERTANG;
  conversion.snapMinLength = s.CADHORIVERTLEN * toMm;
  conversion.promoteAlignments = s.GAP;
  conversion.erase = 1;
  quillarc::SetConversionSettings(conversion);
  HostScope host(this);
  SetWorkStage("vectorising");
  quillarc::SetConversionProgressHook([](std::int32_t percent) { SetWorkPercent(percent); });
  double widths[kWidthClassCount];
  for (int i = 0; i < kWidthClassCount; ++i) widths[i] = s.LAYERWIDTH[i] * toMm;
  // A page without ink, or whose ink makes no line (specks), leaves its layer empty and is
  // named on the log; the other pages' vectors are written all the same. Only a failure of
  // the vectoriser itself drops the file's vectors.
  int blankPages = 0;
  std::string lastEmptyReason;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    PumpPendingMessages();
    SetWorkPage(static_cast<int>(i + 1), LayerCount());
    current_ = static_cast<int>(i);
    CRasterLayer& layer = *layers_[i];
    const std::string page = PageNote(current_);
    if (rastImageIsAllWhite(layer.m_image)) {
      ++blankPages;
      // A page the speckle filter emptied has had its warning already.
      if (layers_.size() > 1 &&
          std::find(filterEmptied_.begin(), filterEmptied_.end(), static_cast<int>(i)) == filterEmptied_.end())
        ReportJobNote("blank" + page + ": no ink, its layer holds no vectors");
      continue;
    }
    const int before = figures_.GetCount();
    const std::uint64_t ink = InkPixels(layer.m_image);  // the conversion erases what it converts
    // The whole page is picked for the vectoriser; a pick that cannot be made (memory) would
    // leave it nothing to convert.
    std::int32_t status = 0;
    if (!layer.SelectAll(0, 0) || outOfMemory_)
      status = kVectorizerOutOfMemory;
    else
      VectorizeLayer(layer, &figures_, conversion, widths, &status);
    if (outOfMemory_) status = kVectorizerOutOfMemory;
    if (status != 0 && status != 20) {
      quillarc::SetConversionProgressHook(nullptr);
      ClearFigures();
      current_ = 0;
      const std::string ordinal = page.empty() ? std::string() : std::to_string(i + 1) + "ページ目: ";
      ShowJobMessage(kMsgVectorizeFailed, ordinal + VectorizeFailureReason(status));
      return false;
    }
    if (figures_.GetCount() == before) {
      lastEmptyReason = "黒画素" + std::to_string(ink) + "個から線も円弧も作れませんでした";
      if (layers_.size() > 1)
        ReportJobNote("no vectors" + page + ": its " + std::to_string(ink) + " black pixels make no line or arc");
    }
  }
  quillarc::SetConversionProgressHook(nullptr);
  current_ = 0;
  ++RunState().stepsDone;
  if (figures_.GetCount() == 0) {
    // Nothing to write: the message says why (every page blank, or no line in the ink).
    if (blankPages == LayerCount())
      ShowJobMessage(
          kMsgBlankPage,
          (LayerCount() > 1 ? "全" + std::to_string(LayerCount()) + "ページに" : std::string()) + "黒画素がありません");
    else
      ShowJobMessage(kMsgVectorizeFailed, lastEmptyReason);
    return false;
  }
  SetWorkStage("writing the vector file");
  if (s.POLYCUT) figures_.ExplodePolylines(s.POLYCUTNUM);
  const std::string target = VectorTarget();
  if (!WriteVectorOutput(target)) return false;
  vectorOutput_ = target;
  return true;
}

std::string CBatchJob::VectorTarget() const {
  return qbase::JoinPath(outputFolder_,
                         qbase::ReplaceExtension(qbase::FileNameOf(input_), VectorExtension(settings_.OUTTYPE)));
}

bool CBatchJob::WriteVectorOutput(const std::string& target) {
  SelectCurrentLayer();
  // A vector file the user marked read-only stays, as a read-only raster does.
  if (IsWriteProtected(target)) {
    ShowJobMessage(kMsgReadOnly, target);
    return false;
  }
  const std::string extension = qbase::ExtensionOf(target);
  // A target whose extension does not begin with D is the CAD maker's format; the others
  // are DXF or DWG, which the converter writes from a temporary DXF.
  const bool cadFormat = extension.size() < 2 || (extension[1] != 'D' && extension[1] != 'd');
  if (figures_.GetCount() == 0 ||
      (!cadFormat && !qbase::EqualNoCase(extension, ".dxf") && !qbase::EqualNoCase(extension, ".dwg"))) {
    ShowJobMessage(kMsgCannotSave, target);
    return false;
  }
  errno = 0;
  TemporaryFile temporary(TemporaryBeside(qbase::FolderOf(target), cadFormat ? ".piw" : ".dxf"));
  if (temporary.empty()) {
    ShowSaveFailure(kMsgCannotSave, target, errno);
    return false;
  }
  std::vector<quillarc::OutputLayer> table;
  for (const auto& layer : layers_)
    table.push_back({static_cast<std::uint32_t>(layer->m_flags), layer->m_colour / 2, layer->m_name});
  double width = 0, height = 0;
  layers_[static_cast<std::size_t>(current_)]->GetImageSize(&width, &height);
  quillarc::CnvParams params;
  settings_.ToCnvParams(&params, dpiX_);
  if (cadFormat) {
    quillarc::CPiwWriter writer(params);
    writer.SetLayerCount(static_cast<int>(table.size()));
    writer.SetCurrentLayer(current_);
    errno = 0;
    if (!writer.Write(table, figures_, width / ppmmX_, height / ppmmY_, temporary.path(), 0) ||
        !temporary.MoveTo(target)) {
      ShowSaveFailure(kMsgCannotSave, target, errno);
      return false;
    }
    PumpPendingMessages();
    return true;
  }
  quillarc::CDxfTextWriter writer(params);
  writer.SetDrawingScale(1, 1);
  writer.SetLayerCount(static_cast<int>(table.size()));
  writer.SetCurrentLayer(current_);
  errno = 0;
  bool written = writer.Open(temporary.path().c_str()) == 1;
  written = written && writer.WriteDxfFile(table, figures_, width / ppmmX_, height / ppmmY_) == 1;
  const int writeError = errno;
  written = writer.Close() == 1 && written;
  if (!written) {
    ShowSaveFailure(kMsgCannotSave, target, writeError ? writeError : errno);
    return false;
  }
  if (!RunConverter(temporary.path(), target)) {
    // The converter's own reason; when its settings file could not go into the temporary
    // folder, the message names that folder too.
    const std::string problem = TemporaryFolderProblem();
    std::string text = target;
    if (!converterSaid_.empty()) text += "\n" + converterSaid_;
    if (!problem.empty()) text += "\n" + problem;
    if (converterSaid_.empty() && problem.empty())
      ShowSaveFailure(kMsgCannotSave, target, 0);
    else
      ShowJobMessage(kMsgCannotSave, text);
    return false;
  }
  // A target written with changes the converter names (another version, repairs, renames,
  // deletions, colours) is converted; what it said goes on the run's log.
  if (!converterSaid_.empty()) ReportJobNote("warning" + PageNote(0) + ": " + converterSaid_);
  PumpPendingMessages();
  return true;
}

bool CBatchJob::ConverterWritesDwg() const {
  std::optional<qbase::Process> process = qbase::Process::Start({converter_, "--dwg"}, qbase::StartOptions{true, {}});
  if (!process) return false;
  process->Wait(-1);
  return process->ExitCode() == 0;
}

namespace {

// The converter's last line of its own ("mevrand: cannot write: <path> (<reason>)", other
// lines, such as a sanitizer's, aside) without the path it names (the temporary or the
// target, which the message names anyway, as the bytes it was given).
std::string ConverterReason(const std::string& said, const std::vector<std::string>& paths) {
  std::string line;
  for (std::size_t from = 0; from < said.size();) {
    std::size_t end = said.find('\n', from);
    if (end == std::string::npos) end = said.size();
    if (said.compare(from, 9, "mevrand: ") == 0) line = said.substr(from, end - from);
    from = end + 1;
  }
  while (!line.empty() && line.back() == '\r') line.pop_back();
  for (const std::string& path : paths)
    if (const std::size_t at = line.find(": " + path + " ("); at != std::string::npos)
      return line.substr(0, at) + line.substr(at + 2 + path.size());
  return line;
}

// The converter's warning lines ("mevrand: warning: <source>: <kind> <count>: <what>") as
// "<kind> <count>: <what>", joined by "; ", without the temporary source they name.
std::string ConverterWarnings(const std::string& said, const std::string& source) {
  std::string text;
  for (const std::string& line : quillarc::ConverterWarningLines(said, source))
    text += (text.empty() ? "" : "; ") + line;
  return text.empty() ? "mevrand wrote it with changes" : "mevrand: " + text;
}

}  // namespace

// The converter turns the temporary DXF into the target; it must end with 0 and leave a
// target that is not empty. What it says on standard error is kept: its last line, the
// reason of a failure, goes into the message.
bool CBatchJob::RunConverter(const std::string& temporary, const std::string& target) {
  converterSaid_.clear();
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
  // Paths go as the bytes the disk holds (a scan's name may be no UTF-8).
  std::vector<std::string> argv = {qbase::NativePath(converter_).string(),
                                   qbase::ToNativeName(temporary),
                                   qbase::ToNativeName(target),
                                   "0",
                                   "0",
                                   "-1"};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // The converter speaks in its locale's encoding; in UTF-8 it says what it is read as here,
  // whatever locale the run has.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "LC_ALL=", 7) != 0) envStrings.emplace_back(*e);
  envStrings.emplace_back("LC_ALL=C.UTF-8");
  std::vector<char*> envp;
  for (std::string& v : envStrings) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  pid_t pid = -1;
  const int started = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (started != 0) {
    ::close(pipeEnds[0]);
    converterSaid_ = "mevrand: cannot be started (" + WriteFailureReason(started) + ")";
    return false;
  }
  // The converter ends within tens of milliseconds: looked at every millisecond, with
  // the window's messages handled between the looks. Its words are read as they come, so
  // that it never waits on a full pipe.
  std::string said;
  int status = 0;
  for (bool ended = false; !ended;) {
    pollfd wait{pipeEnds[0], POLLIN, 0};
    if (::poll(&wait, 1, 1) > 0) {
      char buffer[4096];
      const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
      if (got > 0 && said.size() < 65536) said.append(buffer, static_cast<std::size_t>(got));
    }
    const pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    ended = reaped == pid || (reaped < 0 && errno != EINTR);
    if (!ended) PumpPendingMessages();
  }
  for (char buffer[4096];;) {
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    if (said.size() < 65536) said.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);
  const bool exited = WIFEXITED(status);
  const bool written = qbase::FileSize(target).value_or(0) > 0;
  if (exited && WEXITSTATUS(status) == 0 && written) return true;
  // 5 written with its content changed, 6 written as another version: the target stands,
  // with the converter's warnings (one line a kind of change) kept for the run's log.
  if (exited && (WEXITSTATUS(status) == 5 || WEXITSTATUS(status) == 6) && written) {
    converterSaid_ = qbase::FromUtf8(ConverterWarnings(said, argv[1]));
    return true;
  }
  // Its words are the terminal's UTF-8; the message is CP932.
  std::string reason = ConverterReason(said, {argv[1], argv[2]});
  if (reason.empty())
    reason = exited ? "mevrand ended with " + std::to_string(WEXITSTATUS(status))
                    : "mevrand was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                          (sigabbrev_np(WTERMSIG(status)) ? std::string("SIG") + sigabbrev_np(WTERMSIG(status)) : "") +
                          ")";
  converterSaid_ = qbase::FromUtf8(reason);
  return false;
}

}  // namespace plenmarch
