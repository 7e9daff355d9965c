// The rows of a dialog's table control as texts, for the point lists of the warping and
// grid correction dialogs.
#pragma once

#include <QTableWidget>
#include <string>
#include <vector>

namespace quillarc::testing {

// The dialog's table control with the id, or null.
inline QTableWidget* Table(QWidget* dialog, unsigned id) {
  for (QTableWidget* table : dialog->findChildren<QTableWidget*>())
    if (table->property("qui.ctrlId").toUInt() == id) return table;
  return nullptr;
}

// Each row's cells joined by blanks, runs of blanks made one.
inline std::vector<std::string> TableRows(const QTableWidget* table) {
  std::vector<std::string> rows;
  for (int r = 0; table && r < table->rowCount(); ++r) {
    QString row;
    for (int c = 0; c < table->columnCount(); ++c) row += (table->item(r, c) ? table->item(r, c)->text() : "") + " ";
    rows.push_back(row.simplified().toStdString());
  }
  return rows;
}

}  // namespace quillarc::testing
