// The file dialogs as File > Open and File > Save As show them: the kinds of the names they
// take or refuse, on real files (a TIFF, a drawing, a DXF, a text file named .tif), the
// overwrite and open-elsewhere checks, the kind change, the properties and the preview.
#include <QFileDialog>
#include <QLabel>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/drawingfile.h"
#include "dialog_fixture.h"
#include "figures/linefigs.h"
#include "qbase/files.h"
#include "qui/text.h"
#include "qui/wnd.h"
#include "rastkit/bitrows.h"
#include "rastkit/rasterfile.h"
#include "shell/settings.h"

namespace quillarc::testing {
namespace {

namespace fs = std::filesystem;

// A bilevel page of 400 x 300 pixels, black in its left half, in a raster format.
void WriteHalfBlackPage(const fs::path& path, int format = rastkit::RAST_FORMAT_TIFF) {
  rastkit::BitRows page;
  // A failed ASSERT returns from this helper alone; the calling test goes on and meets a page that
  // was never written.
  ASSERT_TRUE(rastkit::MakeBitRows(400, 300, page));
  // Half of the 400 columns are black in every row, so the ink in a preview is large and the same
  // whatever format carried the page.
  for (std::int32_t y = 0; y < page.height; ++y) rastkit::FillBlack(page.Row(y), 0, 200);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(rastkit::WriteRasterPage(file, page, format), 0);
  std::fclose(file);
}
void WriteHalfBlackTiff(const fs::path& path) { WriteHalfBlackPage(path); }

// Gives each test a folder of real files below the test's home directory and makes it the work
// directory, so the dialogs open there and short names resolve against it. Tests run a File
// command with a lambda that drives the dialog, then look at the collected messages and the open
// documents.
class FileDialogs : public DialogTest {
 protected:
  void SetUp() override {
    // The base class goes first because home_ is used on the next line.
    DialogTest::SetUp();
    dir_ = fs::path(home_.home().root()) / "files";
    fs::create_directories(dir_);
    // The work directory is kept with a trailing slash, in a buffer of 260 characters that
    // snprintf must not overrun.
    std::snprintf(WorkDirectory(), 260, "%s/", dir_.c_str());
    WriteHalfBlackTiff(dir_ / "scan.tif");
    // Group codes and values on alternating lines: an ENTITIES section with nothing in it, closed
    // by EOF.
    std::ofstream(dir_ / "plan.dxf") << "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
    // The extension promises a TIFF and the content is plain text, which separates the checks on
    // the name from the reading of the file.
    std::ofstream(dir_ / "notes.tif") << "not a picture\n";
  }
  static std::string NameField(QWidget* d) {
    // fileNameEdit is the object name Qt gives the field in its own file dialog; a native platform
    // dialog would have no such child.
    return qui::FromQt(d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text());
  }
  static void CloseIfOpen(QWidget* d) {
    // A dialog that refused the name would keep its modal loop running and the test would hang, so
    // it is rejected here. One that took the name is already hidden and is left alone.
    if (d->isVisible()) Dialog(d)->reject();
  }
  std::size_t Documents() const { return app_->Templates().front()->Documents().size(); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(FileDialogs, OpenTakesNamesOfKnownKindsThatExist) {
  struct Case {
    int kind;
    const char* name;
    const char* message;  // nullptr: the dialog takes the name; "": it stays open silently
  } cases[] = {
      {1, "scan.tif", nullptr},
      {1, "scan", nullptr},  // the kind's extension completes the name
      {18, "scan.tif", nullptr},
      {18, "plan.dxf", "拡張子が正しくありません、拡張子を確認してください。"},
      {6, "plan.dxf", "ファイル名が正しくありません、ファイル名を確認してください。"},  // plan.dxf.cg4
      {1, "missing.tif", "ファイル名が正しくありません、ファイル名を確認してください。"},
      {18, "scan", "ファイル名が正しくありません、ファイル名を確認してください。"},
      {1, "*.tif", ""},  // a pattern is no name: nothing happens
  };
  for (const Case& c : cases) {
    messages_.clear();
    bool stayedOpen = false;
    ASSERT_TRUE(Run(qui::ID_FILE_OPEN, [&](QWidget* d) {
      ASSERT_NE(Dialog(d), nullptr);
      // The kind comes before the name, because a change of kind rewrites the name field.
      ChooseKind(d, c.kind);
      Confirm(d, c.name);
      stayedOpen = d->isVisible();
      CloseIfOpen(d);
    }));
    // A case with a message, even an empty one, expects the dialog to stay; a null message expects
    // it to close.
    EXPECT_EQ(stayedOpen, c.message != nullptr) << c.kind << " " << c.name;
    if (c.message && !*c.message) {
      EXPECT_TRUE(messages_.empty()) << c.name;
    } else if (c.message) {
      ASSERT_EQ(messages_.size(), 1u) << c.kind << " " << c.name;
      EXPECT_EQ(messages_[0], c.message);
    } else {
      EXPECT_TRUE(messages_.empty()) << c.name << ": " << messages_.front();
      // All the accepted cases lead to the same file: "scan" under kind 1 becomes scan.tif, and
      // kind 18 takes the full name but not the bare "scan".
      EXPECT_EQ(GetActiveDrawing()->GetPathName(), Path("scan.tif"));
      // Closed again so that the next case opens the file afresh instead of meeting a document
      // that already has it.
      GetActiveDrawing()->OnCloseDocument();
    }
  }
}

// The dialog judges the name and that the file exists, not its content. The failure comes from the
// load afterwards, which reports it and leaves the number of documents as it was.
TEST_F(FileDialogs, ATextFileNamedTifPassesTheDialogButIsNotOpened) {
  const std::size_t before = Documents();
  ASSERT_TRUE(Run(qui::ID_FILE_OPEN, [&](QWidget* d) {
    Confirm(d, "notes.tif");
    CloseIfOpen(d);
  }));
  EXPECT_EQ(Documents(), before);
  ASSERT_FALSE(messages_.empty());
}

TEST_F(FileDialogs, ChangingTheKindRewritesTheNameField) {
  ASSERT_TRUE(Run(qui::ID_FILE_OPEN, [&](QWidget* d) {
    // Three rules in turn: a pattern is replaced or emptied with the kind, a known extension is
    // exchanged (plan.tif becomes plan.rvx), and an unknown one is kept as part of the name with
    // the new extension behind it.
    EXPECT_EQ(NameField(d), "*.tif");
    EXPECT_EQ(Dialog(d)->directory().absolutePath().toStdString(), dir_.string());
    ChooseKind(d, 18);
    EXPECT_EQ(NameField(d), "");
    d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("plan.tif");
    ChooseKind(d, 3);
    EXPECT_EQ(NameField(d), "plan.rvx");
    d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("a.b.dxf");
    ChooseKind(d, 1);
    EXPECT_EQ(NameField(d), "a.b.dxf.tif");  // .dxf is no kind of the table
    CloseIfOpen(d);
  }));
}

TEST_F(FileDialogs, ThePanelShowsTheFilesPropertiesAndItsFirstPageLeavingNoDocumentOpen) {
  const std::size_t before = Documents();
  ASSERT_TRUE(Run(qui::ID_FILE_OPEN, [&](QWidget* d) {
    auto label = [&](unsigned id) { return qobject_cast<QLabel*>(Control(d, id))->text().toStdString(); };
    auto previewInk = [&] {
      qui::CWnd* button = qui::CWnd::FromWidget(Control(d, 3504));
      // A copy of the buffer, so that a later repaint cannot change the picture while it is being
      // counted.
      const QImage picture = button->PixelBuffer()->copy();
      int black = 0;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) black += picture.pixel(x, y) == qRgb(0, 0, 0);
      return black;
    };
    // Emitting currentChanged by hand stands for moving the selection in the list, without
    // depending on the list having been filled yet.
    emit Dialog(d)->currentChanged(QString::fromStdString(Path("scan.tif")));
    EXPECT_EQ(label(3505), std::to_string(fs::file_size(dir_ / "scan.tif")) + " bytes");
    // The date is that of the test run, so only its length is compared: 19 characters in the form
    // month, day, year, time and AM or PM.
    EXPECT_EQ(label(3507).size(), std::string("12/14/2026 01:15 AM").size());
    EXPECT_EQ(previewInk(), 0);  // no preview until asked
    Check(d, 3502)->setChecked(true);
    const int ink = previewInk();
    // A loose lower bound, since the exact count depends on the size of the preview button. The
    // exact figure is kept in ink for the comparison below.
    EXPECT_GT(ink, 1000);
    // An unreadable picture shows nothing and says nothing.
    emit Dialog(d)->currentChanged(QString::fromStdString(Path("notes.tif")));
    EXPECT_EQ(previewInk(), 0);
    emit Dialog(d)->currentChanged(QString::fromStdString(Path("scan.tif")));
    // The same count after the unreadable file shows that the failed preview left nothing behind
    // that disturbs the next one.
    EXPECT_EQ(previewInk(), ink);
    Check(d, 3502)->setChecked(false);
    EXPECT_EQ(previewInk(), 0);
    CloseIfOpen(d);
  }));
  // GoogleTest builds the streamed text only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_EQ(Documents(), before);
}

TEST_F(FileDialogs, EveryRasterKindTheProgramOpensIsPreviewed) {
  // The same page goes out in each format, which lets the previews be compared by count of black
  // pixels.
  WriteHalfBlackPage(dir_ / "scan.cg4", rastkit::RAST_FORMAT_CALS);
  WriteHalfBlackPage(dir_ / "scan.g3", rastkit::RAST_FORMAT_NATIVE_G3);
  WriteHalfBlackPage(dir_ / "scan.g4", rastkit::RAST_FORMAT_NATIVE_G4);
  WriteHalfBlackPage(dir_ / "scan.pcx", rastkit::RAST_FORMAT_PCX);
  // A generation 2 drawing, its raster in the .rvr beside it.
  DrawingHeader header;
  header.stamp = kStampRvd;
  header.flags = kHasRaster;
  header.width = 400;
  header.height = 300;
  CFigGroup figures;
  // The callback receives a temporary path and writes the raster there. A result of 0 means
  // success, and the check below confirms that the raster ended up as plan.rvr.
  ASSERT_EQ(WriteRvdDrawing(Path("plan.rvd"), header, figures,
                            [](const std::string& temp) {
                              WriteHalfBlackPage(temp);
                              return true;
                            }),
            0);
  ASSERT_TRUE(fs::exists(dir_ / "plan.rvr"));
  ASSERT_TRUE(Run(qui::ID_FILE_OPEN, [&](QWidget* d) {
    auto* check = Check(d, 3502);
    check->setChecked(true);
    auto ink = [&](const char* name) {
      emit Dialog(d)->currentChanged(QString::fromStdString(Path(name)));
      const QImage picture = qui::CWnd::FromWidget(Control(d, 3504))->PixelBuffer()->copy();
      int black = 0;
      for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) black += picture.pixel(x, y) == qRgb(0, 0, 0);
      return black;
    };
    const int tiff = ink("scan.tif");
    ASSERT_GT(tiff, 1000);
    for (const char* name : {"scan.cg4", "scan.g3", "scan.g4", "scan.pcx", "plan.rvd"}) {
      // The unreadable file blanks the preview between two kinds. Without it, a kind that is not
      // previewed could pass on the ink left from the picture before.
      EXPECT_EQ(ink("notes.tif"), 0);
      // Equality with the TIFF, not just some ink, also catches a page decoded inverted, shifted
      // or cut short when that changes the amount of black.
      EXPECT_EQ(ink(name), tiff) << name;
    }
    CloseIfOpen(d);
  }));
  EXPECT_TRUE(messages_.empty()) << messages_.front();
}

// A drawing vectorised with its converted raster deleted has figures on a blank page: the
// preview draws the first layer's figures, not only its raster.
TEST_F(FileDialogs, ThePreviewDrawsTheFiguresOfTheFirstLayer) {
  ASSERT_TRUE(doc_->OnSaveDocument(Path("blank.rvx").c_str()));
  // Saving leaves the document attached to the file. Unlocking here, and clearing the path name
  // further down, detach it so that the dialog meets files nobody holds.
  doc_->UnlockFiles();
  for (int i = 0; i < 8; ++i) {
    auto* line = new CFigLine;
    // Eight slanted lines, each 20 lower than the one before: the first runs from (20, 20) to
    // (300, 40), the last from (20, 160) to (300, 180). They do not cross, so each adds its own
    // pixels.
    line->m_start = CDPoint(20, 20 + 20.0 * i);
    line->m_end = CDPoint(300, 40 + 20.0 * i);
    line->SetLayer(0);
    doc_->m_figures.AddFigure(line);
  }
  ASSERT_TRUE(doc_->OnSaveDocument(Path("lines.rvx").c_str()));
  doc_->UnlockFiles();
  doc_->SetPathName(std::string(), false);
  const std::size_t before = Documents();
  ASSERT_TRUE(Run(qui::ID_FILE_OPEN, [&](QWidget* d) {
    Check(d, 3502)->setChecked(true);
    auto picture = [&](const char* name) {
      emit Dialog(d)->currentChanged(QString::fromStdString(Path(name)));
      return qui::CWnd::FromWidget(Control(d, 3504))->PixelBuffer()->copy();
    };
    const QImage blank = picture("blank.rvx"), lines = picture("lines.rvx");
    // The loops below read both images at the same coordinates, so a difference in size has to end
    // the driver here.
    ASSERT_EQ(blank.size(), lines.size());
    int differing = 0;
    for (int y = 0; y < blank.height(); ++y)
      for (int x = 0; x < blank.width(); ++x) differing += blank.pixel(x, y) != lines.pixel(x, y);
    EXPECT_GT(differing, 200) << "the lines are drawn";
    // Shown again after the lines, the blank drawing must match its first picture, which proves
    // the difference came from the figures and not from leftovers of an earlier preview.
    EXPECT_EQ(picture("blank.rvx"), blank) << "the same file shows the same picture";
    CloseIfOpen(d);
  }));
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  EXPECT_EQ(Documents(), before);
}

TEST_F(FileDialogs, SaveAsAsksBeforeReplacingAFile) {
  // Puts plan.rvx on disk. The document is then unlocked and unnamed again, so that saving under
  // the same name counts as replacing a file and not as saving its own.
  doc_->OnSaveDocument(Path("plan.rvx").c_str());
  doc_->UnlockFiles();
  doc_->SetPathName(std::string(), false);
  // This time stays valid for the refused case only because that case stands before the one that
  // rewrites plan.rvx; keep them in this order.
  const auto written = fs::last_write_time(dir_ / "plan.rvx");
  struct Case {
    int kind;
    const char* name;
    int answer;
    bool asked, saved;
    const char* target;
  } cases[] = {
      {1, "scan", qui::IDYES, true, true, "scan.tif"},  // asked when the page would replace it
      {3, "plan.rvx", qui::IDNO, true, false, "plan.rvx"},
      {3, "plan", qui::IDYES, true, true, "plan.rvx"},
  };
  for (const Case& c : cases) {
    messages_.clear();
    // The answer given to the overwrite question when the program asks it.
    answer_ = c.answer;
    bool stayedOpen = false;
    ASSERT_TRUE(Run(qui::ID_FILE_SAVE_AS, [&](QWidget* d) {
      ChooseKind(d, c.kind);
      Confirm(d, c.name);
      stayedOpen = d->isVisible();
      CloseIfOpen(d);
    }));
    EXPECT_EQ(messages_.size(), c.asked ? 1u : 0u) << c.name;
    if (c.asked) {
      // The question names the completed path: "scan" under kind 1 asks about scan.tif, so the
      // extension is added before the check for an existing file.
      EXPECT_EQ(messages_[0], Path(c.target) + " は既に存在します。\n上書きしますか?");
    }
    // Answering No returns to the dialog rather than ending the command, so another name can be
    // chosen.
    EXPECT_EQ(stayedOpen, !c.saved) << c.name;
    if (c.saved) {
      EXPECT_EQ(doc_->GetPathName(), Path(c.target));
    } else {
      EXPECT_EQ(fs::last_write_time(dir_ / "plan.rvx"), written);
    }
    doc_->UnlockFiles();
    // A saved case leaves the document named and attached to its file; this returns it to a new,
    // unnamed drawing for the next case.
    doc_->SetPathName(std::string(), false);
  }
}

TEST_F(FileDialogs, SaveAsRefusesADrawingOpenReadOnlyOrHeldByAnotherDocument) {
  // The new drawing holds mine.tif; other.tif is opened read-only and is the one saved.
  ASSERT_TRUE(doc_->OnSaveDocument(Path("mine.tif").c_str()));
  WriteHalfBlackTiff(dir_ / "other.tif");
  // The drawing opened last becomes the active one, so Save As below acts on other.tif while doc_
  // still holds mine.tif.
  ASSERT_TRUE(app_->OpenDrawing(Path("other.tif")));
  CImgPDoc* other = GetActiveDrawing();
  ASSERT_NE(other, doc_);
  // Set directly on the document, so the test does not depend on file permissions.
  other->m_readOnly = 1;
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"other.tif", "other.tif は、上書き禁止で開かれています。\n別のファイル名で保存してください。"},
      {"mine.tif", "mine.tif は、既に開かれています。別のファイル名で保存して下さい。"},
      {"a>b.tif", "ファイル名が正しくありません、ファイル名を確認してください。"},
  };
  for (const Case& c : cases) {
    messages_.clear();
    bool stayedOpen = false;
    std::string field;
    ASSERT_TRUE(Run(qui::ID_FILE_SAVE_AS, [&](QWidget* d) {
      ChooseKind(d, 1);
      Confirm(d, c.name);
      stayedOpen = d->isVisible();
      field = NameField(d);
      CloseIfOpen(d);
    }));
    EXPECT_TRUE(stayedOpen) << c.name;
    ASSERT_EQ(messages_.size(), 1u) << c.name;
    // Searched for as a part of the message, so text around the expected words does not matter.
    EXPECT_NE(messages_[0].find(c.message), std::string::npos) << messages_[0];
    if (std::string(c.name).find('>') != std::string::npos) {
      // A name with a character that is not allowed is thrown away and the field falls back to the
      // pattern of the kind.
      EXPECT_EQ(field, "*.tif");
    }
  }
  other->m_readOnly = 0;
  // No case got as far as saving, so both documents still carry the names they had before.
  EXPECT_EQ(other->GetPathName(), Path("other.tif"));
  EXPECT_EQ(doc_->GetPathName(), Path("mine.tif"));
}

}  // namespace
}  // namespace quillarc::testing
