// The vector output of a drawing: the single-file output command (a hidden copy of the
// drawing made, vectorised by layer, prepared by the output options and written), its
// text output, and the writing of a prepared document as DXF or DWG through the DXF
// writer and the converter program, or in the CAD maker's format through its writer.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/appcommands.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "dlgcnv.h"
#include "exchange/cnvsettings.h"
#include "exchange/converterwarnings.h"
#include "exchange/dxfwriter.h"
#include "exchange/piwwriter.h"
#include "figures/figtext.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/tempfiles.h"
#include "qui/app.h"
#include "qui/cursor.h"
#include "qui/frame.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "rastkit/owned_image.h"
#include "shell/paths.h"
#include "shell/settings.h"

namespace quillarc {
namespace {

constexpr unsigned kSingleOutputCommand = 33306;
constexpr unsigned kMessageNoText = 61449, kMessageSingleTitle = 50206;
// Why a DWG target is refused, in the converter's words.
constexpr const char* kNoDwgConverter = "DWG files need a DWG converter program; none is set up";
constexpr int kTextFilter = 6;
constexpr const char* kOutputExtensions[6] = {".dxf", ".dwg", ".dxf", ".dwg", ".piw", ".txt"};

std::string g_converter;

// The position of the last '.' of the path's file name (never its first character), or npos.
std::size_t ExtensionDot(const std::string& path) {
  const std::size_t nameStart = path.size() - qbase::FileNameOf(path).size();
  const std::size_t dot = path.find_last_of('.');
  return dot != std::string::npos && dot > nameStart ? dot : std::string::npos;
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && qbase::EqualNoCase(std::string_view(text).substr(text.size() - end.size()), end);
}

// Removes a temporary file unless it was handed on.
struct TemporaryFile {
  std::string path;
  ~TemporaryFile() { Remove(); }
  void Remove() {
    if (!path.empty()) qbase::RemoveFile(path);
    path.clear();
  }
};

constexpr const char* kSavedWithChanges = "図面を次のとおり変えて保存しました";

// The converter's warnings about the source, one a line in the system's characters.
std::string ConverterWarnings(const std::string& errorFile, const std::string& source) {
  const std::string said = qbase::ReadWholeFile(errorFile).value_or(std::string());
  std::string text;
  for (const std::string& line : ConverterWarningLines(said, qbase::ToNativeName(source)))
    text += (text.empty() ? "" : "\n") + qbase::FromUtf8(line);
  return text.empty() ? "mevrand wrote it with changes" : text;
}

// What the CAD format's writer left out, counted by kind on one line.
std::string OmissionsLine(const CPiwWriter::Omissions& left) {
  std::string kinds;
  const std::pair<const char*, int> counts[] = {
      {"空の文字", left.blankTexts}, {"塗りつぶし", left.fills}, {"頂点が1個以下の折れ線", left.pointPolylines}};
  for (const auto& [kind, count] : counts)
    if (count > 0) kinds += (kinds.empty() ? "" : "、") + std::string(kind) + " " + std::to_string(count) + " 個";
  return kinds + "を出力できないため省きました";
}

// The raster written beside a DXF output: its name with ".tif" for its extension.
std::string RasterNameForDxf(const std::string& target) {
  const std::size_t dot = ExtensionDot(target);
  return (dot == std::string::npos ? target : target.substr(0, dot)) + ".tif";
}

// A failed output: the temporary file is gone before the message names the target and
// why it could not be written (error: the errno the failed step left, 0 when unknown).
int OutputFailed(const std::string& target, TemporaryFile* temporary, int error) {
  if (temporary) temporary->Remove();
  ShowFileMessage(target, kMsgCannotSaveFile, error);
  return 0;
}

// The separators of a text: CR LF, LF and the line-break code 0xF0 0xC5 (looked for in
// the CP932 bytes, where it is a pair of its own). The length of the one at i, or 0.
std::size_t SeparatorAt(const std::string& text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  if (byte(i) == '\r' && byte(i + 1) == '\n') return 2;
  if (byte(i) == '\n') return 1;
  if (byte(i) == 0xF0 && byte(i + 1) == 0xC5) return 2;
  return 0;
}

// The lines of a text: each separator ends one, and the rest is one when not empty.
std::vector<std::string> TextLines(std::string text) {
  if (EndsWithNoCase(text, "\r\n")) text.resize(text.size() - 2);
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = SeparatorAt(text, i)) {
      lines.push_back(line);
      line.clear();
      i += n;
      continue;
    }
    // A lead byte and its trail byte go together, so a trail byte is never read as a separator.
    const std::size_t n = qbase::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    line.append(text, i, n);
    i += n;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::string VectorConverterProgram() {
  return g_converter.empty() ? qbase::ExecutableFolder() + "mevrand" : g_converter;
}
void SetVectorConverterProgram(const std::string& path) { g_converter = path; }

int CountTextLines(const std::string& text) { return static_cast<int>(TextLines(text).size()); }

bool SplitTextLine(const std::string& text, int line, std::string* out) {
  const std::vector<std::string> lines = TextLines(text);
  if (line < 0 || line >= static_cast<int>(lines.size())) return false;
  *out = lines[static_cast<std::size_t>(line)];
  return true;
}

CImgPDoc* MakeOutputDocument(const CImgPDoc& source) {
  qui::CWinApp* app = qui::AfxGetApp();
  if (!app || app->Templates().empty()) return nullptr;
  DocumentCreation& creation = DocumentCreationState();
  creation.quietMode = 1;
  creation.quietSource = &source;
  qui::CDocument* made = app->Templates().front()->OpenDocumentFile(nullptr, false);
  creation.quietMode = 0;
  creation.quietSource = nullptr;
  return dynamic_cast<CImgPDoc*>(made);
}

void CloseOutputDocument(CImgPDoc* output, CImgPDoc* user) {
  if (output) {
    output->SetModifiedFlag(0);
    output->OnCloseDocument();
  }
  // The hidden window's end leaves no window active: the user's comes back.
  if (user && !user->Views().empty())
    if (auto* frame = dynamic_cast<qui::CMDIChildWnd*>(user->Views().front()->GetParentFrame())) frame->MDIActivate();
}

namespace {

// Every layer's black merged into one picture, written to an exclusive temporary file beside
// name; the layers themselves stay as they are. The temporary's path, or "" after a message
// naming name and why it could not be written.
std::string WriteMergedRasterBeside(const CImgPDoc& document, const std::string& name) {
  rastkit::OwnedImage all(rastCopyImage(document.m_layers[0]->m_image));
  bool ok = all != nullptr;
  for (std::size_t i = 1; ok && i < document.m_layers.size(); ++i)
    ok = document.m_layers[i]->m_image && rastOrImage(all.get(), document.m_layers[i]->m_image, 0) != 0;
  errno = 0;
  TemporaryFile temporary{ok ? qbase::CreateTempFile(qbase::FolderOf(name), ".TMP", ".tif") : std::string()};
  if (temporary.path.empty() || !WriteImageFile(temporary.path, all.get(), kSnapshotFormat)) {
    OutputFailed(name, &temporary, errno);
    return std::string();
  }
  return std::exchange(temporary.path, std::string());
}

// Whether the converter can write DWG ("mevrand --dwg" ends with 0), asked before anything
// is written.
bool ConverterWritesDwg(const std::string& converter) {
  return qbase::IsFile(converter) && RunProgramAndWait({converter, "--dwg"}, true) == 0;
}

}  // namespace

int CImgPDoc::WriteRasterImageForDxf(const std::string& target) {
  if (m_layers.empty()) return 0;
  const std::string name = RasterNameForDxf(target);
  if (!CanOverwrite(name, 1)) return 0;
  TemporaryFile temporary{WriteMergedRasterBeside(*this, name)};
  if (temporary.path.empty()) return 0;
  errno = 0;
  if (!qbase::ReplaceWithTemporary(temporary.path, name)) return OutputFailed(name, &temporary, errno);
  temporary.path.clear();
  return 1;
}

int CImgPDoc::WriteVectorOutput(const std::string& target) {
  const std::size_t dot = ExtensionDot(target);
  const bool dxfRoute =
      dot != std::string::npos && dot + 1 < target.size() && (target[dot + 1] == 'D' || target[dot + 1] == 'd');
  ClearSelectionDroppingUndo();
  const CnvParams& params = CurrentCnvParams();
  const bool withRaster = params.OUTRASTIMAGE == 1 && !(params.VECTONLY && m_outputCaller == 1) &&
                          !(m_outputRasterFlag == 0 && m_outputCaller == 2);
  // The raster beside a DXF is a file the user did not name: both names are looked at, and
  // an existing raster is replaced only on the user's Yes, before anything is written.
  const std::string rasterName = dxfRoute && withRaster ? RasterNameForDxf(target) : std::string();
  if (RefusedOutputName(target) || (!rasterName.empty() && RefusedOutputName(rasterName))) return 0;
  const std::string converter = VectorConverterProgram();
  if (dxfRoute && EndsWithNoCase(qbase::FileNameOf(target), ".dwg") && !ConverterWritesDwg(converter)) {
    qui::MessageBox(target + "\n" + qui::LoadString(kMsgCannotSaveFile) + "\n" + kNoDwgConverter, std::string(),
                    qui::MB_OK | qui::MB_ICONSTOP);
    return 0;
  }
  if (!rasterName.empty() && qbase::IsFile(rasterName) &&
      (!CanOverwrite(rasterName, 1) || !ConfirmReplace(rasterName, m_outputCaller == 1 ? kMessageSingleTitle : 0)))
    return 0;
  TemporaryFile temporary;
  auto fail = [&](int error) { return OutputFailed(target, &temporary, error); };
  if (m_figures.GetCount() == 0) return fail(0);
  errno = 0;
  temporary.path = qbase::CreateTempFile(qbase::FolderOf(target), "TMP", dxfRoute ? ".dxf" : ".piw");
  if (temporary.path.empty()) return fail(errno);

  std::vector<OutputLayer> table;
  for (const auto& layer : m_layers)
    table.push_back({static_cast<std::uint32_t>(layer->m_flags), layer->m_colour / 2, layer->m_name});
  double width = 0, height = 0;
  if (const CRasterLayer* current = Layer(m_currentLayer)) current->GetImageSize(&width, &height);
  double pageWidth = 0, pageHeight = 0;
  PixelSizeToMm(width, height, &pageWidth, &pageHeight);

  if (!dxfRoute) {
    // The CAD format: the merged raster goes beside the temporary file, where the writer
    // takes it into the drawing.
    bool anyRaster = false;
    for (const auto& layer : m_layers) anyRaster = anyRaster || !layer->IsEmpty();
    const bool raster = withRaster && anyRaster;
    // The writer takes the raster from beside its temporary, a name no other file may hold.
    if (raster && (qbase::IsFile(RasterNameForDxf(temporary.path)) || !WriteRasterImageForDxf(temporary.path)))
      return fail(0);
    CPiwWriter piw(params);
    piw.SetDrawingScale(m_scaleNum, m_scaleDen);
    piw.SetScaleFlag(m_outputCaller == 1 ? 1 : 0);
    piw.SetLayerCount(LayerCount());
    piw.SetCurrentLayer(m_currentLayer);
    errno = 0;
    if (!piw.Write(table, m_figures, pageWidth, pageHeight, temporary.path, raster ? 1 : 0) ||
        !qbase::ReplaceWithTemporary(temporary.path, target))
      return fail(errno);
    temporary.path.clear();
    if (piw.GetOmissions().Any())
      qui::MessageBox(target + "\n" + kSavedWithChanges + "\n" + OmissionsLine(piw.GetOmissions()), "",
                      qui::MB_OK | qui::MB_ICONINFORMATION);
    return 1;
  }

  CDxfTextWriter writer(params);
  writer.SetDrawingScale(m_scaleNum, m_scaleDen);
  writer.SetScaleFlag(m_outputCaller == 1 ? 1 : 0);
  writer.SetLayerCount(LayerCount());
  writer.SetCurrentLayer(m_currentLayer);
  errno = 0;
  bool written = writer.Open(temporary.path.c_str()) == 1;
  if (written && withRaster) {
    // The image's size is the written raster's pixel count.
    DxfRasterImage image;
    double pixelsX = 0, pixelsY = 0;
    m_layers[0]->GetImageSize(&pixelsX, &pixelsY);
    m_layers[0]->GetMmPerPixel(&image.mmPerPixelX, &image.mmPerPixelY);
    image.widthMm = pixelsX * image.mmPerPixelX;
    image.heightMm = pixelsY * image.mmPerPixelY;
    DxfWriteRecord record;
    record.layers = table;
    record.figures = &m_figures;
    record.pageWidth = pageWidth;
    record.pageHeight = pageHeight;
    record.raster = &image;
    record.targetPath = target;
    written = writer.Write(record) == 1;
  } else if (written) {
    written = writer.WriteDxfFile(table, m_figures, pageWidth, pageHeight) == 1;
  }
  written = writer.Close() == 1 && written;
  if (!written) return fail(errno);
  // The raster waits in a temporary of its own and takes its name only once the DXF or DWG
  // is there: a failed output leaves neither behind, and an existing raster as it was.
  TemporaryFile raster{rasterName.empty() ? std::string() : WriteMergedRasterBeside(*this, rasterName)};
  if (!rasterName.empty() && raster.path.empty()) return 0;

  if (qbase::IsFile(converter)) {
    // The converter writes the target of the version the temporary DXF's $ACADVER names. It
    // ends with 5 when it changed what it wrote (a text cut to the version's length) and 6
    // when it wrote another version: the target stands, and the user is told what changed.
    TemporaryFile said{qbase::CreateTempFile(qbase::TempFolder(), "mev", ".err")};
    const int code = RunProgramAndWait({converter, temporary.path, target, "0", "0", "-1"}, true, {}, said.path);
    if (code == 0 ? !qbase::IsFile(target) : (code != 5 && code != 6) || qbase::FileSize(target).value_or(0) == 0)
      return fail(0);
    if (code != 0)
      qui::MessageBox(target + "\n" + kSavedWithChanges + "\n" + ConverterWarnings(said.path, temporary.path), "",
                      qui::MB_OK | qui::MB_ICONINFORMATION);
  } else if (!EndsWithNoCase(qbase::FileNameOf(target), ".dxf")) {
    // Without the converter only a DXF target can be had, and it is the temporary itself.
    return fail(0);
  } else if (errno = 0; !qbase::ReplaceWithTemporary(temporary.path, target)) {
    return fail(errno);
  } else {
    temporary.path.clear();
  }
  errno = 0;
  if (!raster.path.empty() && !qbase::ReplaceWithTemporary(raster.path, rasterName))
    return OutputFailed(rasterName, &raster, errno);
  raster.path.clear();
  return 1;
}

bool CImgPDoc::OnVectorOutputCmdMsg(unsigned id, qui::CCmdUI* ui) {
  if (id != kSingleOutputCommand) return false;
  if (ui) {
    const CRasterLayer* current = Layer(m_currentLayer);
    ui->Enable(FrameReady() == 1 && GetActiveDrawing() == this &&
               (!m_figures.IsEmpty(0) || (current && !current->IsEmpty())));
  } else {
    OnVectorOutputSingle();
  }
  return true;
}

namespace {

// The text output: every text figure's lines, one per line of the file.
void WriteTextOutput(const CImgPDoc& document, const std::string& path) {
  if (RefusedOutputName(path)) return;
  bool anyText = false;
  for (int i = 0; i < document.m_figures.GetCount(); ++i)
    anyText = anyText || document.m_figures.GetAt(i)->GetType() == kFigText;
  if (document.m_figures.IsEmpty(0) || !anyText) {
    qui::MessageBoxId(kMessageNoText, qui::MB_OK | qui::MB_ICONERROR);
    return;
  }
  std::string text;
  for (int i = 0; i < document.m_figures.GetCount(); ++i) {
    const CFigure* figure = document.m_figures.GetAt(i);
    if (figure->GetType() != kFigText) continue;
    for (const std::string& line : TextLines(static_cast<const CFigText*>(figure)->m_text)) text += line + "\n";
  }
  errno = 0;
  TemporaryFile temporary{qbase::CreateTempFile(qbase::FolderOf(path), ".TMP", ".txt")};
  std::FILE* file = temporary.path.empty() ? nullptr : std::fopen(qbase::NativePath(temporary.path).c_str(), "wb");
  bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file) ok = std::fclose(file) == 0 && ok;
  if (!ok || !qbase::ReplaceWithTemporary(temporary.path, path)) {
    OutputFailed(path, &temporary, errno);
    return;
  }
  temporary.path.clear();
}

}  // namespace

void CImgPDoc::OnVectorOutputSingle() {
  std::string proposed;
  const std::string path = GetPathName();
  if (path.empty()) {
    proposed = std::string(WorkDirectory()) + "*.dxf";
  } else {
    const std::size_t dot = ExtensionDot(path);
    proposed = dot == std::string::npos ? path : path.substr(0, dot);
  }
  CDlgCnvSingle dialog(proposed);
  if (dialog.DoModal(qui::AfxGetApp() ? qui::AfxGetApp()->GetMainWnd() : nullptr) != qui::IDOK) return;
  qui::CWaitCursor wait;
  const int filter = std::clamp(dialog.GetFilterIndex(), 1, 6);
  std::string target = dialog.GetPathName();
  bool known = false;
  if (ExtensionDot(target) != std::string::npos)
    for (const char* extension : kOutputExtensions) known = known || EndsWithNoCase(target, extension);
  if (!known) target += kOutputExtensions[filter - 1];
  if (filter == kTextFilter) {
    WriteTextOutput(*this, target);
    return;
  }
  const CnvParams& params = CurrentCnvParams();
  if (params.VECTONLY && m_figures.IsEmpty(0)) {
    ShowFileMessage(target, kMsgCannotSaveFile);
    return;
  }
  CImgPDoc* output = MakeOutputDocument(*this);
  if (!output) return;

  // The figures, every one whatever its layer's visibility, as clones in the figure clipboard.
  const int mode = m_selectionMode;
  m_selectionMode = 1;
  m_figures.SelectAll(0, &m_selection);
  PageSize page;
  if (CRasterLayer* current = Layer(m_currentLayer); current && !current->IsEmpty())
    current->GetSizeMm(&page.width, &page.height);
  if (m_selection.m_total > 0) {
    m_figures.CopySelected(page, &FigureClipboard());
    output->m_figures.PasteGroup(&page, &output->m_selection, 1, 0.0, FigureClipboard());
  }
  ClearFigureSelection();
  m_selectionMode = mode;

  if (!params.VECTONLY || params.OUTRASTIMAGE) {
    const std::string& snapshot = RasterSnapshotPath();
    for (int i = 0; i < output->LayerCount() && i < LayerCount(); ++i) {
      CRasterLayer* to = output->Layer(i);
      if (!WriteImageFile(snapshot, Layer(i)->m_image, kSnapshotFormat)) continue;
      output->m_currentLayer = i;
      to->PasteImageFile(snapshot);
      if (!params.OUTRASTIMAGE) to->VectorizeForOutput(&output->m_figures, 1, output->m_removeSelect, nullptr);
    }
    qbase::RemoveFile(snapshot);
    output->m_currentLayer = std::min(m_currentLayer, output->LayerCount() - 1);
  }
  const int colour = params.CNVTYPE == 0 ? Layer(m_currentLayer)->m_colour : params.CNVTYPE == 2 ? 0 : -1;
  if (colour >= 0)
    for (int m = 0; m < output->LayerCount(); ++m) output->m_figures.ReassignLayerAttr(m, colour);
  if (params.POLYCUT) output->m_figures.ExplodePolylines(params.POLYCUTNUM);
  output->m_outputCaller = 1;
  output->WriteVectorOutput(target);
  CloseOutputDocument(output, this);
  UpdateAllViews(nullptr);
}

}  // namespace quillarc
