/*
 * Fills a three-column table with points, follows the edits made in it and reads the points back.
 * Each coordinate cell carries its exact double beside the rounded text, and it is the double that
 * GetPoints returns. The table signals changes made by code as well as by the user, so filling_
 * mutes the edit handler while this class writes cells. Attach must come first; without a table
 * SetPoints does nothing and GetPoints returns no rows.
 */
#include "pointlist.h"

#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quillarc {

namespace {

// "%g" shows six significant digits, so 123.456789 appears as 123.457 while this role keeps the
// full value.
constexpr int kValueRole = Qt::UserRole;

QString Formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return QString::fromLatin1(text);
}

}  // namespace

void CPointListCtrl::Attach(QTableWidget* table) {
  table_ = table;
  if (!table_) return;
  table_->setColumnCount(3);
  table_->setHorizontalHeaderLabels({QStringLiteral("No."), QStringLiteral("X"), QStringLiteral("Y")});
  table_->verticalHeader()->hide();
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::SelectedClicked);
  // The handler captures this object, which must outlive the connection. Attaching the same table
  // twice would run it twice per change.
  QObject::connect(table_, &QTableWidget::cellChanged, table_, [this](int row, int column) { OnEdited(row, column); });
}

void CPointListCtrl::SetPoints(const std::vector<CDPoint>& points) {
  if (!table_) return;
  filling_ = true;
  // "No." 40 pixels, X and Y sharing the rest of the client width less 20; all right-aligned.
  constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
  // A width of 260 gives two columns of 100; a very narrow table still gets 20 each.
  const int half = std::max((table_->contentsRect().width() - 60) / 2, 20);
  table_->setColumnWidth(0, 40);
  table_->setColumnWidth(1, half);
  table_->setColumnWidth(2, half);
  table_->horizontalHeader()->setDefaultAlignment(kRight);
  table_->setRowCount(static_cast<int>(points.size()));
  for (int i = 0; i < static_cast<int>(points.size()); ++i) {
    // The table owns the items, and setItem deletes the one it replaces, so a refill needs no
    // clearing.
    auto* number = new QTableWidgetItem(QString::number(i + 1));
    number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    number->setCheckState(Qt::Unchecked);
    number->setTextAlignment(kRight);
    table_->setItem(i, 0, number);
    const double values[2] = {points[static_cast<std::size_t>(i)].x, points[static_cast<std::size_t>(i)].y};
    for (int c = 0; c < 2; ++c) {
      auto* item = new QTableWidgetItem(Formatted("%g", values[c]));
      item->setData(kValueRole, values[c]);
      item->setTextAlignment(kRight);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
      table_->setItem(i, c + 1, item);
    }
  }
  filling_ = false;
}

void CPointListCtrl::OnEdited(int row, int column) {
  // Column 0 is skipped because ticking its box also arrives here as a change.
  if (filling_ || column < 1) return;
  QTableWidgetItem* item = table_->item(row, column);
  QTableWidgetItem* number = table_->item(row, 0);
  if (!item || !number) return;
  const double kept = item->data(kValueRole).toDouble();
  const QString shown = Formatted("%g", kept);
  const std::string text = item->text().trimmed().toStdString();
  // Committing unchanged text must not count as an edit: parsing "123.457" would replace the
  // stored 123.456789 and tick the row.
  if (item->text() == shown) return;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  filling_ = true;
  // strtod must consume the whole text, so "12abc" is refused. Empty text needs its own test, as
  // end then already points at the terminator.
  if (text.empty() || !end || *end != '\0') {
    // The cell shows its value again; the row's tick stays, as an earlier edit of the
    // other coordinate may have set it.
    item->setText(shown);
  } else {
    // Only the stored value changes; the cell keeps the text as typed, such as "1.50".
    item->setData(kValueRole, value);
    number->setCheckState(Qt::Checked);
  }
  filling_ = false;
}

std::vector<CPointListCtrl::Row> CPointListCtrl::GetPoints() const {
  std::vector<Row> rows;
  if (!table_) return rows;
  for (int i = 0; i < table_->rowCount(); ++i) {
    const QTableWidgetItem *number = table_->item(i, 0), *x = table_->item(i, 1), *y = table_->item(i, 2);
    // A row lacking an item is left out, so positions in the result can differ from table rows.
    if (!number || !x || !y) continue;
    rows.push_back(
        {CDPoint(x->data(kValueRole).toDouble(), y->data(kValueRole).toDouble()), number->checkState() == Qt::Checked});
  }
  return rows;
}

}  // namespace quillarc
