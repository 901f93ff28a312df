// quorvel: the desktop program. Options: --folder DIR (the working folder,
// default ~/.local/share/quorvel), --help, --version; Qt's own options
// (-platform ...) are taken by Qt.
#include <QApplication>
#include <QStringList>
#include <cstdio>

#include "ui/program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quorvel"));
  QApplication::setApplicationVersion(QStringLiteral("0.22"));
  QApplication::setDesktopFileName(QStringLiteral("quorvel"));

  QString folder;
  const QStringList args = QApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      std::printf(
          "Usage: quorvel [--folder DIR]\n"
          "  --folder DIR  keep the SetupFile, the Heardlog and received messages in DIR\n"
          "                (default: ~/.local/share/quorvel)\n");
      return 0;
    }
    if (a == QLatin1String("--version")) {
      std::printf("quorvel 0.22\n");
      return 0;
    }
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
