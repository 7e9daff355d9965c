// The layout of a dialog read back from its widgets: a control that reaches outside the
// dialog, two controls over each other (group frames excepted: they hold controls by
// design) and a text wider than the control that shows it.
#pragma once

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>
#include <string>
#include <vector>

namespace quillarc::testing {

// The text as shown: the mnemonic markers dropped ("&&" shows one '&').
inline QString ShownText(QString text) {
  text.replace(QStringLiteral("&&"), QChar(1));
  text.remove(QLatin1Char('&'));
  text.replace(QChar(1), QLatin1Char('&'));
  return text;
}

// How many pixels of the control's text do not fit (0 when it fits or has none). The
// widest line counts; a word-wrapped label must fit its height instead.
inline int TextOverflow(QWidget* w) {
  const QFontMetrics metrics(w->font());
  auto widest = [&](const QString& text) {
    int width = 0;
    for (const QString& line : ShownText(text).split(QLatin1Char('\n')))
      width = std::max(width, metrics.horizontalAdvance(line));
    return width;
  };
  const QStyle* style = w->style();
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (label->text().isEmpty()) return 0;
    if (label->wordWrap()) return std::max(0, label->heightForWidth(label->width()) - label->height());
    // A unit label shows whichever unit is set; "pixel" is the widest name.
    const QString text = label->text() == QStringLiteral("mm") ? QStringLiteral("pixel") : label->text();
    return std::max(0, widest(text) - label->width());
  }
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    const int margins = 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) / 2 + 2;
    return button->text().isEmpty() ? 0 : std::max(0, widest(button->text()) + margins - button->width());
  }
  if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
    const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
    const QString text = check ? static_cast<QCheckBox*>(w)->text() : static_cast<QRadioButton*>(w)->text();
    const int indicator =
        style->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
        style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing : QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
    return text.isEmpty() ? 0 : std::max(0, indicator + widest(text) - w->width());
  }
  if (auto* group = qobject_cast<QGroupBox*>(w))
    return group->title().isEmpty() ? 0 : std::max(0, widest(group->title()) + 16 - group->width());
  return 0;
}

inline std::string ControlName(const QWidget* w) { return std::to_string(w->property("qui.ctrlId").toUInt()); }

// Every fault of the dialog's direct children, one sentence each.
inline std::vector<std::string> LayoutFaults(QWidget* dialog) {
  std::vector<std::string> faults;
  std::vector<QWidget*> controls;
  for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!dialog->rect().contains(w->geometry())) faults.push_back("control " + ControlName(w) + " reaches outside");
    if (const int overflow = w->isHidden() ? 0 : TextOverflow(w))
      faults.push_back("the text of control " + ControlName(w) + " is cut by " + std::to_string(overflow) + " px");
    if (!qobject_cast<QGroupBox*>(w)) controls.push_back(w);
  }
  for (std::size_t i = 0; i < controls.size(); ++i)
    for (std::size_t j = i + 1; j < controls.size(); ++j)
      if (controls[i]->geometry().intersects(controls[j]->geometry()))
        faults.push_back("controls " + ControlName(controls[i]) + " and " + ControlName(controls[j]) + " overlap");
  return faults;
}

}  // namespace quillarc::testing
