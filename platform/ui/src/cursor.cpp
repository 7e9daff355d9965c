#include "qui/cursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <map>
#include <memory>

#include "qui/resources.h"
#include "qui/wnd.h"

namespace qui {
namespace {

constexpr const char* kSetHere = "quiCursorSet";

struct CursorState {
  QPointer<QWidget> window;  // the widget of the window that took the last request
  HCURSOR shown = nullptr;
};

CursorState& State() {
  static CursorState state;
  return state;
}

}  // namespace

HCURSOR LoadStandardCursor(int id) {
  static const QCursor arrow(Qt::ArrowCursor), ibeam(Qt::IBeamCursor), wait(Qt::WaitCursor), cross(Qt::CrossCursor),
      sizeAll(Qt::SizeAllCursor), sizeNwse(Qt::SizeFDiagCursor), sizeNesw(Qt::SizeBDiagCursor),
      sizeWe(Qt::SizeHorCursor), sizeNs(Qt::SizeVerCursor);
  switch (id) {
    case IDC_ARROW: return &arrow;
    case IDC_IBEAM: return &ibeam;
    case IDC_WAIT: return &wait;
    case IDC_CROSS: return &cross;
    case IDC_SIZEALL: return &sizeAll;
    case IDC_SIZENWSE: return &sizeNwse;
    case IDC_SIZENESW: return &sizeNesw;
    case IDC_SIZEWE: return &sizeWe;
    case IDC_SIZENS: return &sizeNs;
    default: return nullptr;
  }
}

namespace {

// A 32 x 32 picture: the pointer form in the top-left quarter, the glyph on a light cell
// at the bottom right, so that each command's pointer shows what it does.
QCursor DrawCursor(const CursorDrawing& drawing) {
  constexpr int kSize = 32, kCell = 15, kCentre = 7;
  QImage image(kSize, kSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPoint hotSpot(0, 0);
  {
    QPainter painter(&image);
    if (drawing.form == "cross") {
      hotSpot = QPoint(kCentre, kCentre);
      // A white rim under the black strokes keeps the pointer seen on black ink.
      for (const auto& [colour, width] : {std::pair{QColor(Qt::white), 3}, std::pair{QColor(Qt::black), 1}}) {
        painter.setPen(QPen(colour, width));
        painter.drawLine(kCentre, 0, kCentre, 2 * kCentre);
        painter.drawLine(0, kCentre, 2 * kCentre, kCentre);
      }
    } else {
      const QPoint arrow[] = {{0, 0}, {0, 12}, {3, 9}, {6, 14}, {8, 13}, {5, 8}, {9, 8}};
      painter.setPen(Qt::black);
      painter.setBrush(Qt::white);
      painter.drawPolygon(arrow, 7);
    }
    painter.fillRect(kCell, kCell, 16, 16, QColor(255, 255, 255, 200));
  }
  DrawGlyph(&image, kCell, kCell, drawing.strokes);
  return QCursor(QPixmap::fromImage(image), hotSpot.x(), hotSpot.y());
}

}  // namespace

HCURSOR LoadCursorResource(unsigned id) {
  static std::map<unsigned, std::unique_ptr<QCursor>> made;
  if (auto it = made.find(id); it != made.end()) return it->second.get();
  const CursorDrawing* drawing = Resources().Cursor(id);
  if (!drawing || !qGuiApp) return nullptr;
  return (made[id] = std::make_unique<QCursor>(DrawCursor(*drawing))).get();
}

HCURSOR SetCursor(HCURSOR cursor) {
  CursorState& state = State();
  const HCURSOR previous = state.shown;
  state.shown = cursor;
  // The standard cursor undoes only what SetCursor did: a widget's own cursor (the text
  // cursor of an edit box) stays.
  if (QWidget* widget = state.window.data()) {
    if (cursor) {
      widget->setCursor(*cursor);
      widget->setProperty(kSetHere, true);
    } else if (widget->property(kSetHere).toBool()) {
      widget->unsetCursor();
      widget->setProperty(kSetHere, false);
    }
  }
  return previous;
}

HCURSOR GetCursor() { return State().shown; }

CWnd* CursorWindow() { return CWnd::FromWidget(State().window.data()); }

void SetCursorWindow(CWnd* window) {
  CursorState& state = State();
  QWidget* widget = window ? window->GetWidget() : nullptr;
  if (state.window.data() != widget) state.shown = nullptr;
  state.window = widget;
}

CWaitCursor::CWaitCursor() {
  if (qGuiApp) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

CWaitCursor::~CWaitCursor() {
  if (qGuiApp) QGuiApplication::restoreOverrideCursor();
}

}  // namespace qui
