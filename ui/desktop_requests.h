// What the station asks of the desktop: open a document with its default
// program (never through a shell), open the sound-device settings, show a
// message box (plain text, whatever the text holds).
//
// Window thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

#include "station/ui_types.h"

class QWidget;

namespace quorvel {

// The folders searched for the program's own documents (the help pages): the
// installed documents folder beside the program (../share/quorvel), then the
// resources of the source tree it was built from.
QStringList document_folders();
// The file a document request names: a bare name is looked up in
// `folders` (first hit); any other path is taken as it is. Empty when a bare
// name is found nowhere.
QString resolve_document(std::string_view path, const QStringList& folders);
// Opens it with the desktop's default program. False when the file is
// missing or the desktop refused.
bool open_document_with_desktop(std::string_view path);

// The program that shows the sound-device settings: pavucontrol, when it is
// on the PATH. Empty otherwise.
QString audio_settings_program();
// Starts it detached; without it, a message box says what to install.
void open_audio_settings_with_desktop(QWidget* parent);

// A modal message box owned by `parent` (null: none) with one OK button;
// `caption` and `text` are Windows-1252 and shown as plain text.
void show_message_box(QWidget* parent, std::string_view caption, std::string_view text, MessageIcon icon);

}  // namespace quorvel
