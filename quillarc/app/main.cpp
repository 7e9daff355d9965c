// Quillarc: the main program.
#include <QApplication>
#include <QSettings>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/dialogs.h"
#include "app/document.h"
#include "app/mainframe.h"
#include "commands/commandtable.h"
#include "dialogs/src/dlgoptions.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/memory.h"
#include "qbase/terminal.h"
#include "qbase/cp932.h"
#include "recognition/ocrdialog.h"
#include "recognition/ocrengine.h"
#include "recognition/ocrtext.h"
#include "recognition/recogdialogs.h"
#include "recognition/textrecognition.h"
#include "recognition/texttraining.h"
#include "shell/paths.h"
#include "qui/msgbox.h"

namespace {

const char* const kUsage =
    "Usage: quillarc [FILE]\n"
    "       quillarc --help | --version\n"
    "\n"
    "Opens the drawing or raster FILE (a .rvx drawing, a TIFF scan, ...) in Quillarch's main\n"
    "window, or an empty window without one; a running instance is asked to show itself\n"
    "instead. The window needs a display (X11 or Wayland). The interface is Japanese.\n"
    "To convert scans without a display, use the batch converter: plenmarch --help.\n";

// The recognition dialogs' font button through the program's font dialog: the face, weight
// and slant chosen; the size list offered, hidden or locked as the dialog asks, and the size
// taken as the font's height only when it was offered.
template <class Font>
bool ChooseRecognitionFontFace(QWidget* parent, Font* font, quillarc::FontSizeChoice size) {
  quillarc::FontChoice choice;
  choice.face = font->lfFaceName;
  choice.height = font->lfHeight < 0 ? -font->lfHeight : font->lfHeight;
  choice.weight = font->lfWeight;
  choice.italic = font->lfItalic != 0;
  choice.hideSize = size == quillarc::FontSizeChoice::kHidden;
  if (size == quillarc::FontSizeChoice::kDisabled) choice.disable = 4;  // the size list
  if (!quillarc::ChooseFont(parent, &choice)) return false;
  qbase::CopyCut(font->lfFaceName, sizeof font->lfFaceName, choice.face);
  font->lfWeight = choice.weight;
  font->lfItalic = choice.italic ? 1 : 0;
  if (size == quillarc::FontSizeChoice::kFree) font->lfHeight = -choice.height;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qbase::KeepLargeBlocksInHeap();
  const std::string only = argc == 2 ? argv[1] : "";
  if (only == "--help" || only == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (only == "--version") {
    std::printf("quillarc (Quillarch) %s\n", qbase::BuildVersion());
    return 0;
  }
  if (!qbase::HasDisplay(argc, argv)) {
    std::fprintf(stderr,
                 "quillarc: no display to open (DISPLAY and WAYLAND_DISPLAY are not set); start it in a "
                 "desktop session\n");
    return 2;
  }
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  // Qt's own settings (the file dialogs' history) go with the program's, not into
  // QtProject.conf at the top of the user's configuration folder.
  QCoreApplication::setOrganizationName("Quillarch");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(qbase::NativePath(qbase::ConfigFolder()).string()));
  // The toolkit has taken its own arguments (-platform, ...) out of argv.
  std::vector<std::string> arguments(argv + 1, argv + argc);
  quillarc::InstallCommands();
  quillarc::InstallPageDialogs();
  // The built-in character recognition: orientations and "default.icr" (in training) when
  // the main frame is made; the training files are saved and closed at an orderly end.
  quillarc::MainFrameServices().startTextRecognition = [] {
    quillarc::TextTrainingRecord& training = quillarc::TextTraining();
    training.warn = [](const std::string& text) {
      qui::MessageBox(text, std::string(), qui::MB_OK | qui::MB_ICONWARNING);
    };
    quillarc::StartTextRecognition(training);
    std::string program;
    if (quillarc::GetRegisteredProgramFolder(&program) <= 0) program = qbase::ProgramFolder();
    if (quillarc::OpenDefaultTextTraining(training, qbase::UserDataFolder(), program))
      quillarc::TrainTextRecognition(training, -1, 1);
  };
  // The outside OCR engine: its files and parameters at start-up and exit; new result
  // lines take the current text font.
  quillarc::ApplicationServices().prepareOcrSettings = quillarc::PrepareOcrSettings;
  quillarc::ApplicationServices().saveOcrSettings = quillarc::SaveOcrSettings;
  quillarc::SetOcrLineFontProvider([]() -> const qui::LOGFONT* { return &quillarc::TextFont().font; });
  quillarc::CDlgOcrResult::SetFontChooser([](qui::LOGFONT* font, quillarc::FontSizeChoice size) {
    return ChooseRecognitionFontFace(nullptr, font, size);
  });
  quillarc::SetRecognitionFontChooser([](QWidget* parent, quillarc::LogFont* font, quillarc::FontSizeChoice size) {
    return ChooseRecognitionFontFace(parent, font, size);
  });
  // The text commands read through the outside OCR engine when it is installed.
  quillarc::SetOcrTextRoad({quillarc::OcrEngineInstalled,
                            [](double degrees) { quillarc::OcrEngine().SetSkewAngle(degrees); },
                            quillarc::RecognizeTextAreaOcr, quillarc::RecognizeTextOcr});
  quillarc::OcrTextServices().currentLayerIndex = [] {
    const quillarc::CImgPDoc* drawing = quillarc::GetActiveDrawing();
    return drawing ? drawing->m_currentLayer : 0;
  };
  QObject::connect(&application, &QCoreApplication::aboutToQuit,
                   [] { quillarc::CloseTextTraining(quillarc::TextTraining()); });
  quillarc::CImgPApp app(arguments);
  return app.Run();
}
