#include "plenmarch/plenapp.h"

#include <QApplication>
#include <QSettings>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include "plenmarch/commandline.h"
#include "plenmarch/userfolder.h"
#include "qbase/cp932.h"
#include "qbase/files.h"
#include "qbase/folders.h"
#include "qbase/terminal.h"
#include "qui/app.h"
#include "qui/msgbox.h"
#include "qui/resources.h"
#include "rastkit/rasterfile.h"

namespace plenmarch {
namespace {

// The unattended run shows nothing: it never opens a display, even one DISPLAY names (a
// stale one a batch system handed on would end the program), and neither do its children.
void LeaveTheDisplayAlone() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
}

void Report(const std::string& cp932) { qbase::PrintLine(stderr, "plenmarch: " + cp932); }

// A stop signal that comes before the run watches for them (while the toolkit starts and the
// settings are read) ends the program as the signal does, with a line that says so.
void OnEarlyStopSignal(int signal) {
  const char* const text = signal == SIGINT   ? "plenmarch: stopped by SIGINT\n"
                           : signal == SIGHUP ? "plenmarch: stopped by SIGHUP\n"
                                              : "plenmarch: stopped by SIGTERM\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// A signal ignored when the program started stays ignored (nohup, a script's background job).
void SayEarlyStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnEarlyStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
      ::sigaction(signal, &action, nullptr);
  }
}

const char* const kUsage =
    "Usage: plenmarch PARAMS LIST\n"
    "       plenmarch [/O]\n"
    "       plenmarch --help | --version\n"
    "\n"
    "With two files, converts every scan that the list file LIST names with the raster edits\n"
    "and the vector conversion of the batch parameter file PARAMS, without display or input.\n"
    "Each corrected raster (and with VECT=ON its DXF) is written into the list's output\n"
    "folder under the scan's name; an input is never replaced, and two scans that would\n"
    "give the same output name are not both converted. Messages, one line per scan saying\n"
    "what it produced (\"raster only\" without VECT) and a summary go to standard error in\n"
    "the locale's encoding (UTF-8 when it cannot hold the Japanese text).\n"
    "\n"
    "  PARAMS  ini file: [RAST_EDIT] HORIVERT, FILTER, FILTERW, FILTERH, ROTATE, ROTATEANG,\n"
    "          DPI, DPIVAL, VECT; [VECT_EDIT] OUTTYPE, CNVMODE, CNVSMOOTH, MAXLINEWIDTH, ...\n"
    "          Switches take ON or OFF, the other keys numbers; any other value is refused.\n"
    "          A \";\" after a blank starts a comment.\n"
    "  LIST    ini file: [INPUTFILES] File0=, File1=, ... (paths in UTF-8 or CP932; every\n"
    "          FILEn is read in the file's order, a gap in the numbering is named) and\n"
    "          [OUTPUTPATH] OUTPATH= the output folder.\n"
    "Both files may start with a UTF-8 byte order mark. An unknown section or key is named\n"
    "on standard error with its line; a file with none of its sections is refused.\n"
    "\n"
    "Without arguments, or with /O (which adds the buttons that save the settings and the\n"
    "list as files), opens the batch editor's window; that needs a display.\n"
    "\n"
    "Exit status: 0 every scan converted, 1 a scan failed or was not converted, 2 the run\n"
    "was refused before any scan (parameter or list file missing or invalid, an empty list,\n"
    "no output folder, an unknown option) or the program could not start. SIGINT, SIGTERM or\n"
    "SIGHUP stops the run before its next scan; the summary is printed and the signal ends it.\n"
    "Runs at once into one output folder never write the same output name at the same time: a\n"
    "scan whose outputs another run is writing is not converted (it counts as failed).\n";

// A command line the program cannot take: the reason, then the usage's first lines.
int RefuseCommandLine(const std::string& reason) {
  const std::string usage = kUsage;
  Report(reason);
  std::fprintf(stderr, "%s\nplenmarch --help says more.\n", usage.substr(0, usage.find("\n\n") + 1).c_str());
  return 2;
}

// Qt's warnings about XDG_RUNTIME_DIR (not set under cron, ssh and batch systems, or a
// folder of the wrong mode or owner) say nothing a user of the program can act on: the
// program keeps its runtime files in a folder of its own. They stay off standard error;
// everything else passes.
QtMessageHandler g_qtHandler = nullptr;
void QuietStartupNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: ")) &&
      (message.contains(QLatin1String("XDG_RUNTIME_DIR")) || message.contains(QLatin1String("runtime directory"))))
    return;
  if (g_qtHandler) g_qtHandler(type, context, message);
}

}  // namespace

int RunPlenmarch(int argc, char** argv, const RunEntries& runs) {
  // A file size limit (ulimit -f, as batch systems hand it on) must fail the write that
  // passes it, with its reason, rather than end the program mid-list with no word. The
  // converter child inherits the setting and does the same.
  ::signal(SIGXFSZ, SIG_IGN);
  SayEarlyStopSignals();
  // Under an address-space limit (ulimit -v, prlimit --as, as batch systems set) a scan
  // takes the same address space on any machine, so that a limit that holds on one core
  // holds on eight: every thread shares one malloc arena (glibc would give each thread an
  // arena that reserves 64 MB), and large pages are read on one thread (no decoding ahead,
  // whose threads' stacks and strips grow with the cores).
  if (rlimit limit{}; ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    ::mallopt(M_ARENA_MAX, 1);
    rastkit::SetStripDecodeWorkers(0);
  }
  // Arguments come in the locale's encoding (UTF-8); inside, paths are code page 932. A
  // name with bytes that are no UTF-8 of a code page 932 character still names its file.
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(qbase::FromNativeName(argv[i]));
  // What --help and --version print must reach standard output (a closed or full one fails).
  auto printed = [](const std::string& text) {
    const int error = qbase::WriteToStandardOutput(text);
    if (error) Report(std::string("cannot write to standard output (") + std::strerror(error) + ")");
    return error ? 2 : 0;
  };
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return printed(kUsage);
  if (args.size() == 1 && args[0] == "--version")
    return printed(std::string("plenmarch (Quillarch) ") + qbase::BuildVersion() + "\n");
  // Files are named by what does not begin with "-" ("./-x" names a file "-x").
  for (const std::string& arg : args)
    if (!arg.empty() && arg[0] == '-') return RefuseCommandLine("unknown option \"" + arg + "\"");
  // More than two names are refused rather than the rest ignored: a shell pattern that
  // names several scans would otherwise start a run with its first two as the files.
  if (args.size() > 2) return RefuseCommandLine("too many arguments: a parameter file and a list file are taken");
  g_qtHandler = qInstallMessageHandler(QuietStartupNoise);
  const CommandLine line = ParseBatchCommandLine(args);
  const bool automatic = line.kind == LaunchKind::kAutomaticRun;
  if (automatic) {
    LeaveTheDisplayAlone();
  } else if (!qbase::HasDisplay(argc, argv)) {
    Report(
        "no display to open for the window (DISPLAY and WAYLAND_DISPLAY are not set); to convert without "
        "one, give a parameter file and a list file (plenmarch --help)");
    return 2;
  }
  QApplication application(argc, argv);
  // Qt's own settings (the file dialogs' history) go with the program's, not into
  // QtProject.conf at the top of the user's configuration folder.
  QCoreApplication::setOrganizationName("Quillarch");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromStdString(qbase::NativePath(qbase::ConfigFolder()).string()));
  // The application object gives message boxes their caption.
  qui::CWinApp app("Plenmarch");

  const std::string resources = qbase::ProgramFolder() + "plenmarch";
  std::string missing;
  if (!qui::Resources().LoadFolder(resources, &missing)) {
    const std::string text = "the program's resource file \"" + missing + "\" is missing.";
    Report(text);
    if (!automatic) qui::MessageBox(text, "Plenmarch", qui::MB_OK | qui::MB_ICONSTOP);
    return 2;
  }
  const std::string userFolder = SetUpUserFolder();

  if (automatic) {
    if (!runs.automatic) {
      Report("the automatic run is not available in this build.");
      return 2;
    }
    return runs.automatic(line.paramFile, line.listFile);
  }
  CBatchMainDlg dialog(userFolder, line.kind == LaunchKind::kMainDialogWithSave, runs.interactive);
  dialog.DoModal(nullptr);
  return 0;
}

}  // namespace plenmarch
