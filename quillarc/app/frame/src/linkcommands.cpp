// The file-management link's registration (34007) and the hand-over of a drawing to the
// CAD program (34009). The link product is an outside program: its registration program
// and the CAD program are started with argument lists, never through a shell.
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/app.h"
#include "app/appcommands.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "exchange/cnvsettings.h"
#include "qbase/files.h"
#include "qbase/process.h"
#include "qbase/profile.h"
#include "qbase/tempfiles.h"
#include "qui/cursor.h"
#include "qui/dialog.h"
#include "qui/msgbox.h"
#include "qui/text.h"
#include "shell/paths.h"

namespace quillarc {
namespace {

constexpr unsigned kRegistTemplate = 1068;
constexpr unsigned kFirstLabel = 4060, kFirstEdit = 4074;
constexpr int kMaxKeys = 14;
constexpr const char* kKeySection = "KEY";
constexpr const char* kInputDate = "入力年月日";
constexpr const char* kRegistFlag = "登録フラグ";
constexpr unsigned kMessageNoFigures = 61448;

// "uVX01" .. "uVX09", "uVX10" .. "uVX14", with a suffix.
std::string KeyName(int i, const char* suffix = "") {
  char name[16];
  std::snprintf(name, sizeof name, i < 10 ? "uVX0%1d%s" : "uVX%2d%s", i, suffix);
  return name;
}

// The number of keys the link definition gives, within the rows the dialog has.
int KeyCount(const std::string& linkFile) {
  return std::clamp(qbase::GetPrivateProfileInt(kKeySection, "Keynum", kMaxKeys, linkFile.c_str()), 0, kMaxKeys);
}

std::string ProfileText(const char* key, const std::string& file) {
  char buffer[257] = {};
  qbase::GetPrivateProfileString(kKeySection, key, "", buffer, sizeof buffer, file.c_str());
  return buffer;
}

}  // namespace

// Template 1068: fourteen rows of a key's label and its value.
class CDlgLinkRegist : public qui::CDialog {
 public:
  CDlgLinkRegist() : qui::CDialog(kRegistTemplate) {}

  bool OnInitDialog() override {
    std::string root;
    if (ReadFileLinkRootPath(&root)) {
      m_registFolder = root + "Regist";
      m_linkFile = qbase::JoinPath(root + "R-WEAVE", "uVX-Link.ini");
    } else {
      m_linkFile = ProgramFolder() + "uVX-Link.ini";
    }
    const int n = KeyCount(m_linkFile);
    for (int i = 1; i <= n; ++i) {
      const std::string label = ProfileText(KeyName(i).c_str(), m_linkFile);
      SetText(kFirstLabel + i - 1, label);
      if (label == kInputDate) SetTodayText(kFirstEdit + i - 1);
      if (label == kRegistFlag) SetText(kFirstEdit + i - 1, "0");
    }
    for (int i = n + 1; i <= kMaxKeys; ++i) {
      if (QWidget* label = GetDlgItem(kFirstLabel + i - 1)) label->hide();
      if (QWidget* edit = GetDlgItem(kFirstEdit + i - 1)) edit->hide();
    }
    return true;
  }

  void OnOK() override {
    const int n = KeyCount(m_linkFile);
    // Every value is checked before anything is written.
    std::vector<std::string> entries;
    for (int i = 1; i <= n; ++i) {
      const int limit = qbase::GetPrivateProfileInt(kKeySection, KeyName(i, "L").c_str(), 0, m_linkFile.c_str());
      const std::string label = Text(kFirstLabel + i - 1).substr(0, 256);
      const std::string value = label == kRegistFlag ? std::string("0") : Text(kFirstEdit + i - 1).substr(0, 256);
      if (static_cast<int>(value.size()) > limit) {
        qui::MessageBox(label + "の長さが不正です。", std::string(), qui::MB_OK);
        if (QWidget* edit = GetDlgItem(kFirstEdit + i - 1)) edit->setFocus();
        return;
      }
      entries.push_back(label + "," + value);
    }
    const std::string registFile = qbase::JoinPath(m_registFolder, "uVX-Regist.ini");
    qbase::WritePrivateProfileString(kKeySection, "KeyNum", std::to_string(n).c_str(), registFile.c_str());
    for (int i = 1; i <= n; ++i)
      qbase::WritePrivateProfileString(kKeySection, KeyName(i).c_str(),
                                       entries[static_cast<std::size_t>(i - 1)].c_str(), registFile.c_str());
    // The registration program must find the drawing as saved now.
    if (!m_document || !m_document->WriteRvzFile(qbase::JoinPath(m_registFolder, "uVXLink.rvz"))) return;
    // The program takes the bare file name, so it starts in the registration folder.
    if (RunProgramAndWait({qbase::JoinPath(m_registFolder, "uVX-Regist"), "uVXLink.rvz"}, false, m_registFolder) < 0)
      return;
    EndDialog(1);
  }

  // Today's date as eight digits (year, month, day) into the control.
  void SetTodayText(unsigned id) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    SetText(id, text);
  }

  CImgPDoc* m_document = nullptr;
  std::string m_registFolder;
  std::string m_linkFile;

 private:
  void SetText(unsigned id, const std::string& text) {
    QWidget* w = GetDlgItem(id);
    if (auto* label = qobject_cast<QLabel*>(w)) label->setText(qui::ToQt(text));
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(qui::ToQt(text));
  }
  std::string Text(unsigned id) const {
    QWidget* w = GetDlgItem(id);
    if (auto* label = qobject_cast<QLabel*>(w)) return qui::FromQt(label->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return qui::FromQt(edit->text());
    return std::string();
  }
};

void CImgPApp::OnLinkRegister() {
  CImgPDoc* document = GetActiveDrawing();
  if (!document) return;
  CDlgLinkRegist dialog;
  dialog.m_document = document;
  dialog.DoModal(GetMainWnd());
}

void CImgPApp::OnLinkHandOver() {
  const std::string outputFile = qbase::TempFolder() + "uVXLink.piw";
  std::string root;
  if (!ReadFileLinkRootPath(&root)) return;
  CImgPDoc* source = GetActiveDrawing();
  if (!source) return;
  if (source->m_figures.GetCount() == 0) {
    qui::MessageBoxId(kMessageNoFigures, qui::MB_OK | qui::MB_ICONERROR);
    return;
  }
  qui::CWaitCursor wait;
  CImgPDoc* output = MakeOutputDocument(*source);
  if (!output) return;
  const int mode = source->m_selectionMode;
  source->m_selectionMode = 1;
  source->m_figures.SelectAll(0, &source->m_selection);
  PageSize page;
  if (CRasterLayer* current = source->Layer(source->m_currentLayer); current && !current->IsEmpty())
    current->GetSizeMm(&page.width, &page.height);
  if (source->m_selection.m_total > 0) {
    source->m_figures.CopySelected(page, &FigureClipboard());
    output->m_figures.PasteGroup(&page, &output->m_selection, 1, 0.0, FigureClipboard());
  }
  source->ClearFigureSelection();
  source->m_selectionMode = mode;

  CnvParams& params = CurrentCnvParams();
  const std::int32_t keptImage = params.OUTRASTIMAGE;
  const std::uint8_t keptVectOnly = params.VECTONLY;
  params.OUTRASTIMAGE = 1;
  params.VECTONLY = 0;
  const std::string& snapshot = RasterSnapshotPath();
  for (int j = 0; j < output->LayerCount() && j < source->LayerCount(); ++j)
    if (WriteImageFile(snapshot, source->Layer(j)->m_image, kSnapshotFormat))
      output->Layer(j)->PasteImageFile(snapshot);
  qbase::RemoveFile(snapshot);
  const int colour = source->Layer(source->m_currentLayer)->m_colour;
  for (int m = 0; m < output->LayerCount(); ++m) output->m_figures.ReassignLayerAttr(m, colour);
  output->m_outputCaller = 1;
  const int written = output->WriteVectorOutput(outputFile);
  params.OUTRASTIMAGE = keptImage;
  params.VECTONLY = keptVectOnly;
  CloseOutputDocument(output, source);
  // The CAD program opens the file given as its argument (in place of a DDE conversation)
  // and runs on its own; the ones started before are reaped once they have ended.
  static std::vector<qbase::Process> started;
  std::erase_if(started, [](qbase::Process& p) { return !p.Running(); });
  if (written) {
    if (std::optional<qbase::Process> cad =
            qbase::Process::Start({qbase::JoinPath(root + "R-WEAVE", "uVX-LINK"), outputFile}))
      started.push_back(std::move(*cad));
    else  // missing or not executable: the CAD program can never be reached
      qui::MessageBox("Orlandtとの接続に失敗しました。処理を中止します。", std::string(), qui::MB_OK);
  }
  source->UpdateAllViews(nullptr);
}

}  // namespace quillarc
