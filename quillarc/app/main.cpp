// Quillarc: the main program.
#include <QApplication>
#include <string>
#include <vector>

#include "app/app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Quillarch"));
  QApplication::setQuitOnLastWindowClosed(false);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  quillarc::CImgPApp app(arguments);
  return app.Run();
}
