#include "ui/barboxes.h"

#include <QComboBox>
#include <QPixmap>
#include <cstdio>

#include "qui/dc.h"
#include "qui/text.h"
#include "shell/linetables.h"

namespace quillarc {

namespace {
LineStyleChosen gLineStyleChosen = nullptr;
}  // namespace

void SetLineStyleChosen(LineStyleChosen hook) { gLineStyleChosen = hook; }

void CBarComboBox::Attach(QComboBox* combo, const QFont& font) {
  combo_ = combo;
  if (combo_) combo_->setFont(font);
}

void CBarComboBox::SetCurSel(int index) {
  if (combo_ && index >= -1 && index < combo_->count()) combo_->setCurrentIndex(index);
}

int CBarComboBox::GetCurSel() const { return combo_ ? combo_->currentIndex() : -1; }
int CBarComboBox::GetCount() const { return combo_ ? combo_->count() : 0; }

void FillLineWidthNames(QComboBox* combo) {
  combo->clear();
  for (int i = 0; i < LineWidthTable().count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "W%02d", i + 1);
    combo->addItem(qui::ToQt(name), i);
  }
}

void CLineWidthComboBox::Fill() {
  if (!combo_) return;
  FillLineWidthNames(combo_);
  SetCurSel(GetCurrentLineWidthIndex());
  QObject::connect(combo_, &QComboBox::activated, combo_, [](int index) {
    SetCurrentLineWidthIndex(index);
    if (gLineStyleChosen) gLineStyleChosen(2);
  });
}

void FillLineTypeSamples(QComboBox* combo, int itemHeight) {
  combo->clear();
  int width = std::max(combo->width() - 24, 40), height = std::max(itemHeight - 4, 8);
  combo->setIconSize(QSize(width, height));
  for (int type = 0; type < LineTypeTable().count; ++type) {
    // The dash pattern at 4 pixels a millimetre; the solid type draws through.
    QImage sample(width, height, QImage::Format_RGB32);
    sample.fill(Qt::white);
    qui::CDC dc(&sample);
    dc.SelectPen({qui::PS_SOLID, 1, qui::RGB(0, 0, 0)});
    int y = height / 2;
    if (type == 0) {
      dc.MoveTo(0, y);
      dc.LineTo(width - 1, y);
    } else {
      int x = 0;
      for (int k = 0; x < width; k = (k + 1) % kDashEntries) {
        int length = std::max(1, static_cast<int>(DashLength(type, k) * 4));
        if (k % 2 == 0) {
          dc.MoveTo(x, y);
          dc.LineTo(std::min(x + length, width) - 1, y);
        }
        x += length;
      }
    }
    combo->addItem(QIcon(QPixmap::fromImage(sample)), QString(), type);
  }
}

void CLineTypeComboBox::Fill(int itemHeight) {
  if (!combo_) return;
  FillLineTypeSamples(combo_, itemHeight);
  SetCurSel(GetCurrentLineType());
  QObject::connect(combo_, &QComboBox::activated, combo_, [](int index) {
    SetCurrentLineType(index);
    if (gLineStyleChosen) gLineStyleChosen(1);
  });
}

void CLayerComboBox::Fill(const std::vector<std::string>* layerNames) {
  if (!combo_) return;
  combo_->clear();
  if (layerNames)
    for (const auto& name : *layerNames) combo_->addItem(qui::ToQt(name));
  combo_->setEnabled(layerNames && !layerNames->empty());
}

}  // namespace quillarc
