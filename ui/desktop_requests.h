// What the station asks of the desktop: open a document with its default
// program (never through a shell), open the sound-device settings, show a
// message box (plain text, whatever the text holds, and without a nested
// event loop: a box open never holds the station back).
//
// Window thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

#include "common/ui_types.h"

class QMessageBox;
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
// Starts it detached. False when there is none (or it would not start).
bool start_audio_settings_program();
// What the window says when there is none.
inline constexpr const char* kAudioSettingsCaption = "Audio devices";
inline constexpr const char* kNoAudioSettingsText =
    "No sound settings program was found.\n\n"
    "Install pavucontrol (PulseAudio Volume Control, it also works with PipeWire) "
    "or open the sound settings of your desktop.";

// A message box with one OK button, owned by `owner` (null: none) and modal
// to it (to the whole program without an owner or above a dialog that holds
// the program); `caption` and `text` are Windows-1252 and shown as plain
// text. It is shown and this returns at once: no event loop runs inside the
// call, so the station goes on while the box is open. The box deletes
// itself when it closes (its finished() signal says when).
QMessageBox* show_message_box(QWidget* owner, std::string_view caption, std::string_view text, MessageIcon icon);

}  // namespace quorvel
