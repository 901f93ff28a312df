// QtStationUi: the station's requests carried out on the Qt window, and the
// window loop that delivers them. It is the StationUi the driver talks to;
// the main window only owns and places the controls.
//
// The loop: the driver's wake descriptor is watched by a QSocketNotifier,
// and one single-shot QTimer is set for the next window timer the station
// runs (due - now on the station's clock); both call driver.pump(). The
// timer is set again after every pump and whenever the event loop is about
// to wait, since the driver's calls from the widgets pump too.
//
// Nothing a request does runs an event loop of its own inside the pump:
// message boxes are shown and the pump goes on, so received text, the end
// of a transmission and the timers never wait for a box to close. Should a
// nested loop ever run inside a pump all the same (a warning says so), its
// wake-ups return at once and neither the descriptor nor the timer is
// watched again before the outer pump has ended: the station waits, but
// the loop does not spin.
//
// Texts arrive as Windows-1252 bytes and are shown as plain text only.
//
// Window thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/ui_port.h"

class QMessageBox;
class QSocketNotifier;

namespace quorvel {

class Clock;
class MainWindow;
class StationDriver;

class QtStationUi final : public QObject, public StationUi {
  Q_OBJECT
 public:
  // `clock` is the station's clock (the timers' due times are on it).
  explicit QtStationUi(Clock& clock);
  ~QtStationUi() override;

  // The window and the driver, once both exist; starts the loop.
  void attach(MainWindow* window, StationDriver* driver);
  // Stops watching (before the driver goes).
  void detach();

  // What the window is asked to do beyond its controls.
  std::function<void(int exitCode)> onQuit;
  // Opens a document / the sound settings (defaults: the desktop's).
  std::function<void(std::string_view path)> onOpenDocument;
  std::function<void()> onOpenAudioSettings;
  // Shows a message box (default: a QMessageBox with plain text, modal to
  // the window, shown without a loop of its own).
  std::function<void(std::string_view caption, std::string_view text, MessageIcon icon)> onMessageBox;

  // Whether a message box this adapter showed is still open.
  bool message_box_open() const;

  // The beeps asked for, for the tests.
  int beeps() const { return beeps_; }

 signals:
  // The last open message box has closed.
  void messageBoxesClosed();

 public:
  // ---- StationUi ----
  void pane_append(Pane pane, Rgb colour, std::string_view text) override;
  void pane_set_colour(Pane pane, Rgb colour) override;
  void pane_set_text(Pane pane, std::string_view text) override;
  void transmit_remove_first() override;
  void transmit_edit(int position, int length, std::string_view text, bool caretToEnd) override;
  void transmit_set_text(std::string_view text) override;
  void focus_transmit_pane() override;
  void show_picture(int buttonCommand, Picture picture) override;
  void set_menu_check(int command, bool checked) override;
  void set_title(std::string_view title) override;
  void message_box(std::string_view caption, std::string_view text, MessageIcon icon) override;
  void open_document(std::string_view path) override;
  void open_audio_settings() override;
  void beep(int frequencyHz, int durationMs) override;
  void show_alert(int alertId, std::string_view text) override;
  void set_callmode_layout(bool on) override;
  void heard_list_add(std::string_view entry) override;
  void heard_list_delete(int index) override;
  void heard_list_clear() override;
  void mouse_move() override;
  void quit(int exitCode) override;
  void display_tick() override;

 private:
  void pump();
  void arm_timer();
  void box_closed(QMessageBox* box);

  Clock& clock_;
  MainWindow* window_ = nullptr;
  StationDriver* driver_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  QTimer timer_;
  std::optional<std::int64_t> armedDue_;  // what timer_ was last set for
  QMetaObject::Connection idleHook_;
  int beeps_ = 0;
  bool nestedLoopSeen_ = false;
  std::vector<QPointer<QMessageBox>> boxes_;  // open, shown by this adapter
};

}  // namespace quorvel
