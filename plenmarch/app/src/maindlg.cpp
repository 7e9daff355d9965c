/*
 * Runs the main window of the batch converter: it gathers scans, an output folder and settings,
 * and hands them to the run callback. Settings pass through three places: the controls, values_
 * and the record settings_. UpdateData moves them between controls and values_, and
 * CopyValuesToRecord carries them on into settings_, so a handler that needs a current record
 * calls the two in that order. The input files have no copy of their own; the list widget holds
 * them and InputFiles reads them out when needed.
 */
#include "plenmarch/maindlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QUrl>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>

#include "dialogdata.h"
#include "plenmarch/filelist.h"
#include "plenmarch/folderdlg.h"
#include "plenmarch/vectdlg.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qui/fileprompt.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "qui/text.h"

namespace plenmarch {
namespace {

bool OpenWithDesktop(const std::string& path) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(qbase::NativePath(path).string())));
}
PageOpener g_openPage = &OpenWithDesktop;

// The save prompt of the parameter and list files: any name, starting in the per-user folder.
std::optional<std::string> PromptToSave(const std::string& userFolder) {
  qui::FilePrompt prompt;
  prompt.save = true;
  prompt.overwritePrompt = true;
  prompt.initialFolder = userFolder;
  return qui::PromptForFile(prompt);
}

// Escape ends the dialog through "終了" as its button does, so the settings are kept; F1
// opens the help as "ヘルプ" does.
class DialogKeys : public QObject {
 public:
  DialogKeys(CBatchMainDlg* dialog, QObject* parent) : QObject(parent), dialog_(dialog) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Returning true ends the event here, so the window's own handling of the key does not run
    // after OnCancel.
    if (key == Qt::Key_Escape) {
      dialog_->OnCancel();
      return true;
    }
    if (key == Qt::Key_F1 && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
      dialog_->OnHelp();
      return true;
    }
    return false;
  }

 private:
  CBatchMainDlg* dialog_;
};

}  // namespace

CBatchMainDlg::CBatchMainDlg(std::string userFolder, bool saveButtons, InteractiveRun run)
    : qui::CDialog(kMainDialogTemplate), userFolder_(std::move(userFolder)), saveButtons_(saveButtons), run_(run) {}

QListWidget* CBatchMainDlg::List() const { return qobject_cast<QListWidget*>(GetDlgItem(kInputList)); }

bool CBatchMainDlg::OnInitDialog() {
  QWidget* window = GetWidget();
  // The about command: the window menu of the system is the dialog's context menu here.
  auto* about = new QAction(qui::ToQt(qui::LoadString(101)), window);
  QObject::connect(about, &QAction::triggered, [this] { OnSysCommand(kAboutCommand); });
  window->addAction(about);
  window->setContextMenuPolicy(Qt::ActionsContextMenu);
  // The window is both the watched object and the parent, so Qt deletes the filter together with
  // it.
  window->installEventFilter(new DialogKeys(this, window));

  const std::pair<unsigned, void (CBatchMainDlg::*)()> buttons[] = {
      {kAddButton, &CBatchMainDlg::OnAddFiles},
      {kRemoveButton, &CBatchMainDlg::OnRemoveFiles},
      {kBrowseButton, &CBatchMainDlg::OnBrowseFolder},
      {kHelpButton, &CBatchMainDlg::OnHelp},
      {kVectorSettingsButton, &CBatchMainDlg::OnVectorSettings},
      {kSaveSettingsButton, &CBatchMainDlg::OnSaveSettings},
      {kSaveListButton, &CBatchMainDlg::OnSaveList}};
  for (const auto& [id, handler] : buttons)
    if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(id)))
      QObject::connect(button, &QPushButton::clicked, [this, handler] { (this->*handler)(); });
  if (saveButtons_) {
    GetDlgItem(kSaveSettingsButton)->show();
    GetDlgItem(kSaveListButton)->show();
  }
  // The items have to exist before the first UpdateData(false) below, which selects one of them by
  // values_.rotateIndex.
  if (auto* rotation = qobject_cast<QComboBox*>(GetDlgItem(kRotateList)))
    for (const char* item : {"90°", "180°", "270°"}) rotation->addItem(qui::ToQt(item));

  dropList_ = std::make_unique<CDropFileListBox>(
      List(), [this] { UpdateFileCount(); }, [this] { OnRemoveFiles(); });
  // Qt sends clicked for the user's clicks but not for setChecked, so this does not cover the
  // state that UpdateData loads; the setEnabled call near the end of this method does.
  if (auto* vectorise = qobject_cast<QCheckBox*>(GetDlgItem(kVectoriseCheck)))
    QObject::connect(vectorise, &QCheckBox::clicked,
                     [this](bool on) { GetDlgItem(kVectorSettingsButton)->setEnabled(on); });

  // The name is appended without a separator, so userFolder_ has to end with one. A failed load is
  // reported and clears the path, but the dialog still opens with what the record then holds.
  settings_.path = userFolder_ + "default.cnv";
  if (!settings_.LoadCnvFile(settings_.path)) {
    qui::MessageBox("デフォルトパラメータの読込に失敗しました。", "", qui::MB_OK | qui::MB_ICONERROR);
    settings_.path.clear();
  }
  RecordToValues(settings_, &values_);
  UpdateData(false);
  // The settings file is read after the values of the record, so what it sets in values_ wins; the
  // second UpdateData brings that to the controls.
  ReadSettingsFile(SettingsFilePath(), &values_);
  UpdateData(false);

  GetDlgItem(kVectorSettingsButton)->setEnabled(values_.vectorise != 0);
  UpdateFileCount();
  return true;
}

// With save false, fills the controls from values_; with save true, reads the controls back, and
// callers give up their action when the result is false. A new number or check box needs just a
// row in its table, since both directions loop over the same tables.
bool CBatchMainDlg::UpdateData(bool save) {
  auto check = [this](unsigned id) { return qobject_cast<QCheckBox*>(GetDlgItem(id)); };
  auto edit = [this](unsigned id) { return qobject_cast<QLineEdit*>(GetDlgItem(id)); };
  auto* rotation = qobject_cast<QComboBox*>(GetDlgItem(kRotateList));
  const UnitRange mm = GetUnitRange(0);
  struct Number {
    unsigned id;
    double* value;
    double min, max;
  };
  const Number numbers[] = {{kDpiEdit, &values_.dpiValue, 30.0, 2000.0},
                            {kFilterWidthEdit, &values_.filterWidth, mm.min, mm.max},
                            {kFilterHeightEdit, &values_.filterHeight, mm.min, mm.max}};
  const std::pair<unsigned, std::int32_t*> checks[] = {{kDpiCheck, &values_.dpi},
                                                       {kFilterCheck, &values_.filter},
                                                       {kSkewCheck, &values_.skew},
                                                       {kRotateCheck, &values_.rotate},
                                                       {kVectoriseCheck, &values_.vectorise}};
  if (!save) {
    for (const auto& [id, field] : checks) check(id)->setChecked(*field != 0);
    for (const Number& n : numbers) edit(n.id)->setText(qui::ToQt(RealText(*n.value)));
    edit(kOutputFolderEdit)->setText(qui::ToQt(values_.outputFolder));
    rotation->setCurrentIndex(values_.rotateIndex);
    return true;
  }
  // Every value is checked before any is taken, so a failed exchange changes nothing.
  double read[std::size(numbers)];
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    const Number& n = numbers[i];
    std::string message;
    // The range test is written as a negated "inside", because a NaN compares false with both
    // limits and would slip through a test for "below or above". For the DPI field 30 and 2000 are
    // accepted and 29.9 is refused. The loop stops at the first field with a message.
    if (!ParseReal(qui::FromQt(edit(n.id)->text()), &read[i]))
      message = "数値を入力してください。";
    else if (!(read[i] >= n.min && read[i] <= n.max))
      message = RealText(n.min) + " から " + RealText(n.max) + " までの数値を入力してください。";
    if (!message.empty()) return RefuseField(*this, n.id, message);
  }
  for (std::size_t i = 0; i < std::size(numbers); ++i) *numbers[i].value = read[i];
  for (const auto& [id, field] : checks) *field = check(id)->isChecked() ? 1 : 0;
  values_.outputFolder = qui::FromQt(edit(kOutputFolderEdit)->text());
  // A combo box without a selection reports -1, which is stored as the first entry.
  values_.rotateIndex = rotation->currentIndex() < 0 ? 0 : rotation->currentIndex();
  return true;
}

void CBatchMainDlg::CopyValuesToRecord() { ValuesToRecord(values_, &settings_); }

// The steps go from cheap checks to the run: valid fields, a list that is not empty, an existing
// output folder, then the record is updated and passed on. An empty list ends it without a
// message. The dialog stays open after the run, so another can follow; run_ returns true when the
// conversion was aborted.
void CBatchMainDlg::OnOK() {
  if (!UpdateData(true) || List()->count() == 0) return;
  if (!qbase::IsFolder(values_.outputFolder)) {
    qui::MessageBox("出力先ディレクトリが見つかりません。", "", qui::MB_OK | qui::MB_ICONERROR);
    return;
  }
  CopyValuesToRecord();
  if (!run_) return;
  const bool aborted = run_(this, InputFiles(), values_.outputFolder, settings_);
  qui::MessageBox(aborted ? "変換を中止しました。" : "変換が終了しました。", "", qui::MB_OK | qui::MB_ICONINFORMATION);
}

// An invalid number keeps the dialog open, as nothing can be stored from it. A settings file that
// cannot be written is reported, yet the dialog still closes.
void CBatchMainDlg::OnCancel() {
  if (!UpdateData(true)) return;
  if (!WriteSettingsFile(SettingsFilePath(), values_))
    qui::MessageBox("設定を保存することができません: " + SettingsFilePath(), "", qui::MB_OK | qui::MB_ICONERROR);
  EndDialog(qui::IDCANCEL);
}

void CBatchMainDlg::OnClose() { OnCancel(); }

// Paths that AcceptInputFiles turns away are dropped without a message. A path already in the list
// is added again.
void CBatchMainDlg::AddInputFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : AcceptInputFiles(paths)) List()->addItem(qui::ToQt(path));
  UpdateFileCount();
}

void CBatchMainDlg::OnAddFiles() {
  CKFileOpenDialog dialog("", "", kInputFileFilter);
  if (dialog.DoModal() != qui::IDOK) return;
  std::string path;
  std::int32_t accepted = 0;
  // The loop has no step of its own: GetNextPathName moves the cursor on, and -1 ends it. Here the
  // dialog's accepted flag decides, not AcceptInputFiles.
  for (int cursor = dialog.GetStartPosition(); cursor != -1;) {
    dialog.GetNextPathName(cursor, &path, &accepted);
    if (accepted) List()->addItem(qui::ToQt(path));
  }
  UpdateFileCount();
}

void CBatchMainDlg::OnVectorSettings() {
  if (!UpdateData(true)) return;
  // The vector dialog starts from settings_, so the fields of this window have to be in the record
  // before it is built. Its changes come back on OK alone.
  CopyValuesToRecord();
  CVectSettingsDlg dialog(settings_);
  if (dialog.DoModal(this) != qui::IDOK) return;
  settings_ = dialog.Settings();
  UpdateData(false);
}

void CBatchMainDlg::OnRemoveFiles() {
  QListWidget* list = List();
  int last = -1;
  // Each removal shifts the rows behind it, so the search starts again from the top. With rows 1
  // and 3 of five selected, row 1 goes first, the old row 3 is then found at 2, and last ends as
  // 2.
  for (;;) {
    int first = -1;
    for (int i = 0; i < list->count() && first < 0; ++i)
      if (list->item(i)->isSelected()) first = i;
    if (first < 0) break;
    // takeItem hands the item over to the caller, so it must be deleted here.
    delete list->takeItem(first);
    last = first;
  }
  if (last >= 0 && list->count() > 0) {
    list->clearSelection();
    // The entry that moved into the last freed row gets selected, in the example above the old row
    // 4. If the end of the list was removed, the new last row is taken, so that pressing remove
    // repeatedly keeps working.
    const int row = last < list->count() ? last : list->count() - 1;
    list->item(row)->setSelected(true);
    // NoUpdate moves the current row without touching the selection just made.
    list->setCurrentRow(row, QItemSelectionModel::NoUpdate);
  }
  UpdateFileCount();
}

void CBatchMainDlg::OnBrowseFolder() {
  auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(kOutputFolderEdit));
  CFolderSelectDlg dialog;
  dialog.SetInitialFolder(qui::FromQt(edit->text()));
  dialog.SetRootLabel("ﾏｲ ｺﾝﾋﾟｭｰﾀ");
  // The choice goes into the edit field alone; values_.outputFolder follows at the next
  // UpdateData(true).
  if (dialog.DoModal(this) == qui::IDOK) edit->setText(qui::ToQt(dialog.ChosenFolder()));
}

void CBatchMainDlg::OnSaveSettings() {
  std::optional<std::string> path = PromptToSave(userFolder_);
  // A cancelled prompt, a refused name or an invalid field stops here, before the record is
  // changed.
  if (!path || RefusedSaveName(*path) || !UpdateData(true)) return;
  CopyValuesToRecord();
  if (!settings_.WriteParamFile(*path, true))
    qui::MessageBox("ファイルを保存することができません: " + *path, "", qui::MB_OK | qui::MB_ICONERROR);
}

void CBatchMainDlg::OnSaveList() {
  std::optional<std::string> path = PromptToSave(userFolder_);
  if (!path || RefusedSaveName(*path)) return;
  // The folder is read straight from its field, without UpdateData, so an invalid number elsewhere
  // does not stop the list from being saved.
  const std::string folder = qui::FromQt(qobject_cast<QLineEdit*>(GetDlgItem(kOutputFolderEdit))->text());
  if (!CInputListFile::Write(*path, InputFiles(), folder))
    qui::MessageBox("ファイルを保存することができません: " + *path, "", qui::MB_OK | qui::MB_ICONERROR);
}

// A null opener brings back the desktop one, so OnHelp can call g_openPage without a test.
void SetPageOpener(PageOpener opener) { g_openPage = opener ? opener : &OpenWithDesktop; }

void CBatchMainDlg::OnHelp() {
  const std::string help = qbase::ProgramFolder() + "plenmarch/" + kHelpPageName;
  if (!qbase::IsFile(help) || !g_openPage(help))
    qui::MessageBox("ヘルプファイルを開くことができません: " + help, "", qui::MB_OK | qui::MB_ICONERROR);
}

void CBatchMainDlg::OnSysCommand(unsigned id) {
  if (id != kAboutCommand) return;
  qui::CDialog about(kAboutTemplate);
  about.DoModal(this);
}

std::vector<std::string> CBatchMainDlg::InputFiles() const {
  std::vector<std::string> files;
  QListWidget* list = List();
  for (int i = 0; i < list->count(); ++i) files.push_back(qui::FromQt(list->item(i)->text()));
  return files;
}

void CBatchMainDlg::UpdateFileCount() {
  qobject_cast<QLineEdit*>(GetDlgItem(kFileCountEdit))->setText(QString::number(List()->count()));
}

}  // namespace plenmarch
