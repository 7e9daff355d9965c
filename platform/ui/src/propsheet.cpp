/*
 * Runs a tabbed property sheet as a modal dialog. DoModal builds an empty holder per page, and
 * SetActivePage creates a page's controls inside its holder when the tab is first shown. active_
 * records the page that has been activated, which can briefly differ from the tab Qt shows. OK and
 * Cancel reach just the pages that were created, and the dialog then ends with 1 or 2.
 */
#include "qui/propsheet.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "qui/text.h"

namespace qui {

std::string CPropertyPage::GetCaption() const {
  const DialogTemplate* t = Resources().Dialog(TemplateId());
  return t ? t->caption : std::string();
}

// Fails without a dialog template. The controls are built before AttachWidget and OnInitDialog, so
// those handlers already find them.
bool CPropertyPage::CreatePage(QWidget* parent) {
  const DialogTemplate* t = Resources().Dialog(TemplateId());
  if (!t) return false;
  auto* widget = new WndWidget<QWidget>(this, parent);
  const CSize size = DialogUnitsToPixels(*t, t->cx, t->cy);
  widget->setFixedSize(size.cx, size.cy);
  BuildDialogControls(widget, *t, this);
  if (!AttachWidget(widget)) return false;
  widget->show();
  return OnInitDialog();
}

namespace {

QTabWidget* Tabs(const CWnd* sheet) {
  return sheet->GetWidget() ? sheet->GetWidget()->findChild<QTabWidget*>() : nullptr;
}

}  // namespace

// Does nothing for an index out of range or the page already active. That second test also stops
// the recursion, since changing the tab emits currentChanged, which calls this method again.
void CPropertySheet::SetActivePage(int index) {
  QTabWidget* tabs = Tabs(this);
  if (!tabs || index < 0 || index >= GetPageCount() || index == active_) return;
  if (active_ >= 0 && !GetPage(active_)->OnKillActive()) {
    // The user's click has already switched the tab, so a page that refuses to be left is brought
    // back to the front.
    tabs->setCurrentIndex(active_);
    return;
  }
  // Must be set before setCurrentIndex below, or the nested call would activate the page a second
  // time.
  active_ = index;
  CPropertyPage* page = GetPage(index);
  if (!page->IsWindow()) page->CreatePage(tabs->widget(index));
  if (tabs->currentIndex() != index) tabs->setCurrentIndex(index);
  page->OnSetActive();
}

int CPropertySheet::GetActiveIndex() const {
  const QTabWidget* tabs = Tabs(this);
  return tabs ? tabs->currentIndex() : -1;
}

// Returns 1 for OK, 2 for any other ending, and -1 when there are no pages or the window could not
// be attached.
int CPropertySheet::DoModal(CWnd* parent) {
  if (pages_.empty()) return -1;
  active_ = -1;
  auto* dialog = new WndWidget<QDialog>(this, parent ? parent->GetWidget() : nullptr);
  dialog->setWindowTitle(ToQt(caption_));
  auto* layout = new QVBoxLayout(dialog);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* tabs = new QTabWidget(dialog);
  QFont font;
  for (CPropertyPage* page : pages_) {
    auto* holder = new QWidget(tabs);
    if (const DialogTemplate* t = Resources().Dialog(page->TemplateId())) {
      const CSize size = DialogUnitsToPixels(*t, t->cx, t->cy);
      // The fixed size gives the tab its final extent while the page itself does not exist yet.
      holder->setFixedSize(size.cx, size.cy);
      font = DialogFont(*t);
    }
    tabs->addTab(holder, ToQt(page->GetCaption()));
  }
  dialog->setFont(font);
  layout->addWidget(tabs);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
  auto* cancel = new QPushButton(ToQt("キャンセル"), dialog);
  // These ids let GetDlgItem find the buttons as controls 1 and 2.
  ok->setProperty("qui.ctrlId", 1u);
  cancel->setProperty("qui.ctrlId", 2u);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, [this] { OnOK(); });
  QObject::connect(cancel, &QPushButton::clicked, [this] { OnCancel(); });
  QObject::connect(tabs, &QTabWidget::currentChanged, [this](int index) { SetActivePage(index); });
  // Escape and the close box cancel as the button does.
  QObject::connect(dialog, &QDialog::rejected, [this] { ResetPages(); });
  if (!AttachWidget(dialog)) return -1;
  // Adding the first tab made it current before the signal was connected, so the first page has to
  // be activated by hand.
  SetActivePage(0);
  dialog->adjustSize();
  if (!OnInitDialog()) {
    DestroyWindow();
    return 2;
  }
  const int result = ExecModal(dialog);
  // The pages go first, so that each gets its OnDestroy while the sheet still stands.
  for (CPropertyPage* page : pages_) page->DestroyWindow();
  DestroyWindow();
  return result == 1 ? 1 : 2;
}

void CPropertySheet::EndDialog(int result) {
  if (auto* dialog = static_cast<QDialog*>(GetWidget())) dialog->done(result);
}

void CPropertySheet::ResetPages() {
  for (CPropertyPage* page : pages_)
    if (page->IsWindow()) page->OnCancel();
}

void CPropertySheet::OnCancel() {
  ResetPages();
  // The value 2 is neither Accepted nor Rejected, so QDialog does not emit rejected and the pages
  // are not reset twice.
  EndDialog(2);
}

// Only the active page is asked here, as the others agreed when they were left. A refusal keeps
// the sheet open with nothing applied.
void CPropertySheet::OnOK() {
  if (active_ >= 0 && !GetPage(active_)->OnKillActive()) return;
  for (CPropertyPage* page : pages_)
    if (page->IsWindow()) page->OnApply();
  EndDialog(1);
}

}  // namespace qui
