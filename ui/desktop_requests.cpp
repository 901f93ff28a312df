#include "ui/desktop_requests.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "modem/text_codec.h"

#ifndef QUORVEL_SOURCE_DIR
#define QUORVEL_SOURCE_DIR ""
#endif
#ifndef QUORVEL_DOC_SUBDIR
#define QUORVEL_DOC_SUBDIR "share/quorvel"
#endif

namespace quorvel {

namespace {

QString from_cp1252(std::string_view bytes) { return QString::fromStdString(cp1252_to_utf8(bytes)); }

}  // namespace

QStringList document_folders() {
  QStringList folders;
  const QString bin = QCoreApplication::applicationDirPath();
  if (!bin.isEmpty()) folders << QDir(bin).absoluteFilePath(QStringLiteral("../") + QStringLiteral(QUORVEL_DOC_SUBDIR));
  const QString source = QStringLiteral(QUORVEL_SOURCE_DIR);
  if (!source.isEmpty()) folders << QDir(source).absoluteFilePath(QStringLiteral("ui/resources"));
  return folders;
}

QString resolve_document(std::string_view path, const QStringList& folders) {
  // A path is the file system's bytes (the working folder's name as the
  // desktop gave it, a file name the station made): decoded as the file
  // system names files, never as text.
  const QString name = QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
  if (name.isEmpty()) return {};
  if (name.contains(QLatin1Char('/'))) return name;
  for (const QString& folder : folders) {
    const QFileInfo f(QDir(folder).filePath(name));
    if (f.isFile()) return f.absoluteFilePath();
  }
  return {};
}

bool open_document_with_desktop(std::string_view path) {
  const QString file = resolve_document(path, document_folders());
  if (file.isEmpty() || !QFileInfo(file).isFile()) return false;
  // A URL of a local file: the desktop picks the program, no shell runs.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

QString audio_settings_program() { return QStandardPaths::findExecutable(QStringLiteral("pavucontrol")); }

bool start_audio_settings_program() {
  const QString program = audio_settings_program();
  return !program.isEmpty() && QProcess::startDetached(program, {});
}

QMessageBox* show_message_box(QWidget* owner, std::string_view caption, std::string_view text, MessageIcon icon) {
  auto* box = new QMessageBox(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                              from_cp1252(caption), from_cp1252(text), QMessageBox::Ok, owner);
  // Never rich text, whatever the text holds.
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Modal to its owner. Without one, or above a dialog that holds the whole
  // program (one run with exec()), modal to the program, so that it stays
  // usable above that dialog and the dialog waits for it.
  const QWidget* modal = QApplication::activeModalWidget();
  const bool wholeProgram = !owner || (modal && modal->windowModality() == Qt::ApplicationModal);
  box->setWindowModality(wholeProgram ? Qt::ApplicationModal : Qt::WindowModal);
  // No event loop of its own: the caller, and the station, go on at once.
  box->show();
  return box;
}

}  // namespace quorvel
