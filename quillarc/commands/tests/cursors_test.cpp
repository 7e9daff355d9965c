// Each command's pointer is its own: the cursor of its row of the command table, drawn
// from the program's cursor table, shows over the drawing while the command runs.
#include <QCursor>
#include <QPixmap>
#include <map>

#include "command_fixture.h"
#include "qui/cursor.h"

namespace quillarc::testing {
namespace {

using CommandCursors = CommandTest;

TEST_F(CommandCursors, EveryCursorOfTheCommandTableIsDrawnAndTellsItsCommandsApart) {
  std::map<unsigned, QImage> images;
  for (unsigned id = 33000; id < 34000; ++id)
    if (const unsigned cursor = CommandCursor(id)) {
      const qui::HCURSOR shown = qui::LoadCursorResource(cursor);
      ASSERT_NE(shown, nullptr) << "cursor " << cursor << " of command " << id;
      images[cursor] = shown->pixmap().toImage();
    }
  EXPECT_GT(images.size(), 90u);
  for (auto a = images.begin(); a != images.end(); ++a)
    for (auto b = std::next(a); b != images.end(); ++b)
      EXPECT_NE(a->second, b->second) << "cursors " << a->first << " and " << b->first << " look alike";
}

TEST_F(CommandCursors, AStartedCommandShowsItsOwnPointerOverTheDrawing) {
  ASSERT_TRUE(Command(33522));  // continuous line
  Move({50, 50});
  const QCursor line = view_->GetWidget()->cursor();
  EXPECT_EQ(line.shape(), Qt::BitmapCursor);
  EXPECT_EQ(line.hotSpot(), QPoint(7, 7));  // the cross hair's centre
  EXPECT_EQ(line.pixmap().toImage(), qui::LoadCursorResource(CommandCursor(33522))->pixmap().toImage());
  ASSERT_TRUE(Command(33541));  // circle by centre and point
  Move({60, 60});
  const QImage circle = view_->GetWidget()->cursor().pixmap().toImage();
  EXPECT_EQ(circle, qui::LoadCursorResource(CommandCursor(33541))->pixmap().toImage());
  EXPECT_NE(circle, line.pixmap().toImage());
}

}  // namespace
}  // namespace quillarc::testing
