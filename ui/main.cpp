// quorvel: the desktop program. Options: --folder DIR (the working folder,
// default ~/.local/share/quorvel), --help, --version; Qt's own options
// (-platform ...) are taken by Qt.
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "quorvel_version.h"
#include "ui/program.h"

namespace {

// --help and --version answer before Qt starts, so that they work without a
// display (help2man reads them at build time for the manual page).
bool answered_without_qt(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--folder") == 0) {
      ++i;  // a folder's name, whatever it is
      continue;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "Usage: quorvel [--folder DIR]\n"
          "The QUORVEL window: a sound-card modem and keyboard chat terminal for the\n"
          "JVK mode of amateur radio, with CallMode selective calling.\n"
          "\n"
          "Options:\n"
          "  --folder DIR   keep the SetupFile, the Heardlog and received messages in DIR\n"
          "                 (default: ~/.local/share/quorvel)\n"
          "  -h, --help     show this help and exit\n"
          "  --version      show the version and exit\n"
          "\n"
          "Qt's own options are taken too, for example -platform offscreen.\n"
          "The window's Help menu has the operating manual; jvkmodem is the same modem\n"
          "on the command line.\n");
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("quorvel " QUORVEL_VERSION "\n");
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (answered_without_qt(argc, argv)) return 0;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quorvel"));
  QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("quorvel"));

  QString folder;
  const QStringList args = QApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--folder") && i + 1 < args.size()) {
      folder = args[++i];
    } else if (a.startsWith(QLatin1String("--folder="))) {
      folder = a.mid(9);
    } else {
      std::fprintf(stderr, "quorvel: unknown argument %s (try --help)\n", a.toLocal8Bit().constData());
      return 2;
    }
  }

  QString error;
  const std::filesystem::path dir = quorvel::working_folder(folder, error);
  if (dir.empty()) {
    std::fprintf(stderr, "quorvel: %s\n", error.toLocal8Bit().constData());
    return 1;
  }
  quorvel::ProgramOptions options;
  options.folder = dir;
  quorvel::Program program(options);
  return program.run();
}
