// The editable point list: rows "No.", "X", "Y" with a check box each, X and Y edited in
// place. Each row keeps its coordinates as doubles; an edit replaces only the coordinate
// edited, ticks the row when its text changed, and a text that is not a number is refused
// (the old text comes back). Enter and leaving the cell commit an edit, Escape reverts it.
#pragma once

#include <vector>

#include "geometry/points.h"

class QTableWidget;

namespace quillarc {

class CPointListCtrl {
 public:
  struct Row {
    CDPoint point;
    bool checked = false;
  };
  // Takes the table a template made (null leaves the control empty).
  void Attach(QTableWidget* table);
  // One unticked row per point: "%d" from 1, "%g", "%g".
  void SetPoints(const std::vector<CDPoint>& points);
  std::vector<Row> GetPoints() const;

 private:
  void OnEdited(int row, int column);
  QTableWidget* table_ = nullptr;
  bool filling_ = false;
};

}  // namespace quillarc
