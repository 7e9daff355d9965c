// The application's own commands besides the file commands: scanning and the scanner's
// selection, page layout and printer set-up, the raster batch editor, help and the web
// pages, the About box and the link product's settings program; and the accessors of the
// active drawing.
#include "app/appcommands.h"

#include <unistd.h>

#include <QDesktopServices>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QUrl>

#include "app/app.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/process.h"
#include "qscan/scanner.h"
#include "qui/dialog.h"
#include "qui/msgbox.h"
#include "qui/print.h"
#include "qui/resources.h"
#include "shell/paths.h"

namespace quillarc {

const char* const kUpdatePageUrl = "https://www.tavin.co.jp/quillarch/update/";
const char* const kHomePageUrl = "https://www.tavin.co.jp/";

namespace {

constexpr unsigned kScanCommand = 33304;
constexpr unsigned kScanSourceCommand = 33305;
constexpr unsigned kAboutTemplate = 302;
constexpr unsigned kAboutPicture = 1058;
constexpr const char* kBatchStartFailed = "バッチ処理アプリケーションの起動に失敗しました";

bool OpenWithDesktop(const std::string& url) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); }
UrlOpener g_openUrl = &OpenWithDesktop;

std::string g_batchProgram, g_linkSettingsProgram;

// Opens a page with the desktop's program for it; when none opens it, the user is told
// which page and why.
void ShowPage(const std::string& url, const std::string& shownName) {
  if (g_openUrl(url)) return;
  qui::MessageBox(shownName + "\nを表示できません。\nこのページを表示するプログラム (ブラウザ) が見つかりません。",
                  std::string(), qui::MB_OK | qui::MB_ICONEXCLAMATION);
}

bool IsExecutableFile(const std::string& path) {
  return qbase::IsFile(path) && ::access(qbase::NativePath(path).c_str(), X_OK) == 0;
}

// A local file as the address the desktop opens.
std::string FileUrl(const std::string& path) {
  return QUrl::fromLocalFile(QString::fromStdString(qbase::NativePath(path).string())).toString().toStdString();
}

// The About box: the program's picture, its name and version.
class CDlgAbout : public qui::CDialog {
 public:
  CDlgAbout() : qui::CDialog(kAboutTemplate) {}
  bool OnInitDialog() override {
    auto* picture = qobject_cast<QLabel*>(GetDlgItem(kAboutPicture));
    const QImage image = qui::Resources().Bitmap(kAboutPicture);
    if (picture && !image.isNull())
      picture->setPixmap(
          QPixmap::fromImage(image).scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return true;
  }
};

}  // namespace

void SetUrlOpener(UrlOpener opener) { g_openUrl = opener ? opener : &OpenWithDesktop; }

std::string RasterBatchProgram() {
  return g_batchProgram.empty() ? qbase::ExecutableFolder() + "plenmarch" : g_batchProgram;
}
void SetRasterBatchProgram(const std::string& path) { g_batchProgram = path; }

std::string LinkSettingsProgram() {
  if (!g_linkSettingsProgram.empty()) return g_linkSettingsProgram;
  std::string root;
  if (ReadFileLinkRootPath(&root) && !root.empty())
    return qbase::JoinPath(qbase::JoinPath(root, "R-WEAVE"), "uVX-Prop");
  return qbase::ExecutableFolder() + "uVX-Prop";
}
void SetLinkSettingsProgram(const std::string& path) { g_linkSettingsProgram = path; }

int RunProgramAndWait(const std::vector<std::string>& argv, bool hidden, const std::string& workingFolder,
                      const std::string& errorFile) {
  qbase::StartOptions options;
  options.hidden = hidden;
  options.workingFolder = workingFolder;
  options.errorFile = errorFile;
  std::optional<qbase::Process> process = qbase::Process::Start(argv, options);
  if (!process) return -1;
  // The window stays painted while the program runs, but takes no input.
  qui::CWinApp* app = qui::AfxGetApp();
  QWidget* window = app && app->GetMainWnd() ? app->GetMainWnd()->GetWidget() : nullptr;
  if (window) window->setEnabled(false);
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!process->Running()) loop.quit();
  });
  poll.start(50);
  if (process->Running()) loop.exec();
  process->Wait();
  if (window) window->setEnabled(true);
  return process->ExitCode().value_or(-1);
}

bool CImgPApp::OnAppCommand(unsigned id, qui::CCmdUI* ui) {
  switch (id) {
    case kScanCommand:
    case kScanSourceCommand:
      // Availability starts the SANE session; devices are probed only by the commands.
      if (ui)
        ui->Enable(qscan::KitAvailable());
      else if (id == kScanCommand)
        OnScan();
      else
        OnSelectScanSource();
      return true;
    case kRasterBatchCommand:
      if (ui)
        ui->Enable(OnUpdateRasterBatch());
      else
        OnRasterBatch();
      return true;
    case kHelpContentsCommand:
      if (ui)
        ui->Enable(qbase::IsFile(m_pszHelpFilePath));
      else
        OnHelpContents();
      return true;
    case kLinkSettingsCommand:
    case kLinkRegisterCommand:
    case kLinkHandOverCommand:
      if (ui)
        ui->Enable(HasNoDocumentData() == 0);
      else if (id == kLinkSettingsCommand)
        OnLinkSettings();
      else if (id == kLinkRegisterCommand)
        OnLinkRegister();
      else
        OnLinkHandOver();
      return true;
    case kMultiOutputCommand:
      if (ui)
        ui->Enable(FrameReady() == 1);
      else
        OnVectorOutputMulti();
      return true;
    case kPageSetupCommand:
    case kPrintSetupCommand:
    case kUpdatePageCommand:
    case kHomePageCommand:
    case kAboutCommand:
      if (ui) {
        ui->Enable(true);
        return true;
      }
      if (id == kPageSetupCommand) OnPageSetup();
      if (id == kPrintSetupCommand) OnFilePrintSetup();
      if (id == kUpdatePageCommand) ShowPage(kUpdatePageUrl, kUpdatePageUrl);
      if (id == kHomePageCommand) ShowPage(kHomePageUrl, kHomePageUrl);
      if (id == kAboutCommand) OnAppAbout();
      return true;
    default: return false;
  }
}

bool CImgPApp::OnUpdateRasterBatch() const { return IsExecutableFile(RasterBatchProgram()); }

void CImgPApp::OnRasterBatch() {
  if (RunProgramAndWait({RasterBatchProgram()}, false) < 0)
    qui::MessageBox(kBatchStartFailed, std::string(), qui::MB_OK);
}

void CImgPApp::OnHelpContents() {
  // Named by its full path: where no program shows it, the user can still find it.
  if (qbase::IsFile(m_pszHelpFilePath)) ShowPage(FileUrl(m_pszHelpFilePath), m_pszHelpFilePath);
}

void CImgPApp::OnAppAbout() {
  CDlgAbout about;
  about.DoModal(GetMainWnd());
}

void CImgPApp::OnLinkSettings() {
  // A program that does not start is not reported; its exit code means nothing here.
  RunProgramAndWait({LinkSettingsProgram()}, true);
}

void CImgPApp::OnFilePrintSetup() {
  qui::CPrintInfo info;
  info.m_printer = &qui::AppPrinter();
  qui::RunPrintDialog(GetMainWnd(), &info);
}

// ---- accessors of the active drawing ----

void GetDocumentScale(int* numerator, int* denominator) {
  const CImgPDoc* doc = GetActiveDrawing();
  *numerator = doc ? doc->m_scaleNum : 1;
  *denominator = doc ? doc->m_scaleDen : 1;
}

int SetDocumentScale(int numerator, int denominator) {
  CImgPDoc* doc = GetActiveDrawing();
  // A zero term would make the scale ratio infinite or zero everywhere it is used.
  if (!doc || numerator == 0 || denominator == 0) return 0;
  doc->m_scaleNum = numerator;
  doc->m_scaleDen = denominator;
  return 1;
}

void GetGridOrigin(int* x, int* y) {
  const CImgPDoc* doc = GetActiveDrawing();
  *x = doc ? doc->m_gridOriginX : 0;
  *y = doc ? doc->m_gridOriginY : 0;
}

int SetGridOrigin(int x, int y) {
  CImgPDoc* doc = GetActiveDrawing();
  if (!doc) return 0;
  doc->m_gridOriginX = x;
  doc->m_gridOriginY = y;
  return 1;
}

void GetGridOffset(double* x, double* y) {
  const CImgPDoc* doc = GetActiveDrawing();
  *x = doc ? doc->m_gridPlaceX : 0.0;
  *y = doc ? doc->m_gridPlaceY : 0.0;
}

int SetGridOffset(double x, double y) {
  CImgPDoc* doc = GetActiveDrawing();
  if (!doc) return 0;
  doc->m_gridPlaceX = x;
  doc->m_gridPlaceY = y;
  return 1;
}

void GetGridPlacement(double* offsetX, double* offsetY, double* rotation, int* flip) {
  const CImgPDoc* doc = GetActiveDrawing();
  GetGridOffset(offsetX, offsetY);
  *rotation = doc ? doc->m_gridAngle : 0.0;
  *flip = doc ? doc->m_gridFlipY : 0;
}

int SetGridPlacement(double offsetX, double offsetY, double rotation, int flip) {
  CImgPDoc* doc = GetActiveDrawing();
  if (!doc) return 0;
  SetGridOffset(offsetX, offsetY);
  doc->m_gridAngle = rotation;
  doc->m_gridFlipY = flip;
  return 1;
}

void GetGridSpacing(int* x, int* y) {
  const CImgPDoc* doc = GetActiveDrawing();
  *x = doc ? doc->m_gridStepX : 0;
  *y = doc ? doc->m_gridStepY : 0;
}

int SetGridSpacing(int x, int y) {
  CImgPDoc* doc = GetActiveDrawing();
  // The grid is built by stepping from line to line: a step below 1 m never ends.
  if (!doc || x < 1 || y < 1) return 0;
  doc->m_gridStepX = x;
  doc->m_gridStepY = y;
  return 1;
}

VCKOperate* GetActiveCommand() {
  CImgPDoc* doc = GetActiveDrawing();
  return doc ? doc->m_cmdManager.GetActiveCommand() : nullptr;
}

int GetSelectionMode(int* mode) {
  const CImgPDoc* doc = GetActiveDrawing();
  *mode = doc ? doc->m_selectionMode : 0;
  return doc ? 1 : 0;
}

int IsLayerVisible(int layer) {
  const CImgPDoc* doc = GetActiveDrawing();
  const CRasterLayer* found = doc ? doc->Layer(layer) : nullptr;
  return found ? (found->m_flags & 1) : 0;
}

int GetCurrentLayerIndex(int* index) {
  const CImgPDoc* doc = GetActiveDrawing();
  *index = doc ? doc->m_currentLayer : 0;
  return doc ? 1 : 0;
}

int GetLayerVisibility(char* buffer) {
  const CImgPDoc* doc = GetActiveDrawing();
  if (!doc || !buffer) return 0;
  for (int i = 0; i < doc->LayerCount() && i < kMaxLayers; ++i)
    buffer[i] = static_cast<char>(doc->Layer(i)->m_flags & 1);
  return 1;
}

}  // namespace quillarc
