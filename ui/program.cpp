#include "ui/program.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include "audio/audio_device.h"
#include "audio/sound_systems.h"
#include "logbook/logger_link.h"
#include "common/clock.h"
#include "station/driver.h"
#include "rig/isolated_rig.h"
#include "ui/brightness_slider.h"
#include "ui/main_window.h"
#include "ui/qt_station_ui.h"
#include "ui/transmit_pane.h"
#include "ui/window_parts.h"

namespace quorvel {

namespace {

int signalPipe[2] = {-1, -1};

void on_signal(int) {
  const char byte = 1;
  // Only async-signal-safe calls here.
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

std::filesystem::path working_folder(const QString& given, QString& error) {
  QString folder = given;
  if (folder.isEmpty()) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) {
      error = QStringLiteral("no data folder for this user (is HOME set?)");
      return {};
    }
    folder = QDir(data).filePath(QStringLiteral("quorvel"));
  }
  if (!QDir().mkpath(folder)) {
    error = QStringLiteral("cannot create the working folder %1").arg(folder);
    return {};
  }
  return std::filesystem::path(QDir(folder).absolutePath().toStdString());
}

Program::Program(ProgramOptions options) : options_(std::move(options)) {
  Clock* clock = options_.clock;
  if (!clock) {
    ownClock_ = std::make_unique<SystemClock>();
    clock = ownClock_.get();
  }
  audio_ = options_.audio;
  if (!audio_) {
    ownAudio_ = make_desktop_sound("quorvel");
    audio_ = ownAudio_.get();
  }
  // The radio is keyed through the rig-control helper, which releases it
  // however this program ends (isolated_rig.h).
  SerialLine* serial = options_.serial;
  HamlibPort* hamlib = options_.hamlib;
  if (!serial) {
    ownSerial_ = std::make_unique<IsolatedSerialLine>();
    serial = ownSerial_.get();
  }
  if (!hamlib && !options_.serial) {
    ownHamlib_ = std::make_unique<IsolatedHamlibRig>();
    hamlib = ownHamlib_.get();
  }
  // Silent until the station has read the logging settings at start.
  if (options_.loggerMessages) {
    LoggerSettings silent;
    silent.udpOn = false;
    logger_ = std::make_unique<LoggerLink>(silent);
  }
  ui_ = std::make_unique<QtStationUi>(*clock);
  driver_ = std::make_unique<StationDriver>(
      StationPorts{audio_, serial, clock, options_.folder, hamlib, logger_.get()}, *ui_);
  window_ = std::make_unique<MainWindow>(*driver_);
  window_->onCloseRequested = [this] { shutdown_and_quit(0); };
  ui_->onQuit = [this](int code) { on_quit_request(code); };
  ui_->attach(window_.get(), driver_.get());
  if (options_.catchSignals) install_signal_pipe();
  // The end of the desktop session ends the program in the same order.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::commitDataRequest, this, [this] { shutdown_and_quit(0); });
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { shutdown_once(exitCode_); });
  }
}

Program::~Program() {
  shutdown_once(exitCode_);
  ui_->detach();
  window_.reset();
  driver_.reset();
  logger_.reset();
}

void Program::install_signal_pipe() {
  if (signalPipe[0] >= 0) return;
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  // A closed terminal or a dropped remote session (SIGHUP) and SIGQUIT end
  // the program as the close box does: the radio released, the SetupFile
  // written.
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    shutdown_and_quit(0);
  });
}

bool Program::start() {
  starting_ = true;
  bool ended = false;
  driver_->start([this, &ended] {
    // The sound device failed: other devices, or the end.
    if (quitCode_ && !offer_soundcard()) {
      ended = true;
      return;
    }
    if (options_.pttCatDialog)
      options_.pttCatDialog();
    else
      run_ptt_cat(nullptr, *driver_);
  });
  starting_ = false;
  // A signal during start-up (the PTT/CAT dialog open) already shut down.
  if (shutDown_) return false;
  if (ended || quitCode_) {
    exitCode_ = quitCode_.value_or(1);
    shutDown_ = true;  // nothing was started that needs stopping
    return false;
  }
  DisplaySnapshot snapshot;
  driver_->snapshot(snapshot);
  window_->slider()->show_value(snapshot.waterfallBrightness);
  window_->show();
  window_->activateWindow();
  window_->transmit_pane()->setFocus();
  return true;
}

int Program::run() {
  if (!start()) return exit_code();
  return QApplication::exec();
}

void Program::on_quit_request(int code) {
  quitCode_ = code;
  if (starting_ || recovering_ || offerPending_) return;  // the start-up or the offer in progress handles it
  offerPending_ = true;
  const auto offer = [this] {
    offerPending_ = false;
    if (!quitCode_ || shutDown_) return;
    if (!offer_soundcard()) shutdown_and_quit(1);
  };
  // The message that came with the request is read first; the offer then
  // runs from the event loop, not inside the closing box's signal.
  if (ui_->message_box_open())
    connect(ui_.get(), &QtStationUi::messageBoxesClosed, this, offer,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
  else
    QTimer::singleShot(0, this, offer);
}

void Program::wait_for_message_boxes() {
  if (!ui_->message_box_open() || shutDown_) return;
  QEventLoop loop;
  connect(ui_.get(), &QtStationUi::messageBoxesClosed, &loop, &QEventLoop::quit);
  connect(this, &Program::shutDownNow, &loop, &QEventLoop::quit);
  loop.exec();
}

// "SELECT SOUNDCARD" after a failed opening, until the streams open or the
// operator gives up. Runs outside the window loop's pump (the station goes
// on while the dialog is open).
bool Program::offer_soundcard() {
  recovering_ = true;
  bool opened = false;
  while (quitCode_) {
    quitCode_.reset();
    // The failure's message first: a dialog opened above it would hold it.
    wait_for_message_boxes();
    if (shutDown_) break;
    const bool ok = options_.soundcardDialog ? options_.soundcardDialog() : run_soundcard(nullptr, *driver_);
    if (ok && !quitCode_) {
      opened = true;
      break;
    }
    if (!ok && !quitCode_) {
      // "Cancel": the end, or the dialog again.
      if (shutDown_ || (options_.endWithoutSound ? options_.endWithoutSound() : ask_end_without_sound())) break;
      quitCode_ = 1;
    }
    // "OK" on devices that failed too: the message was shown; ask again.
  }
  recovering_ = false;
  if (!opened) quitCode_ = 1;
  return opened;
}

bool Program::ask_end_without_sound() {
  QMessageBox box(QMessageBox::Question, QStringLiteral("SELECT SOUNDCARD"),
                  QStringLiteral("No sound device is open: without one QUORVEL can neither receive nor transmit.\n\n"
                                 "End QUORVEL, or choose a sound device again?"));
  QPushButton* end = box.addButton(QStringLiteral("End QUORVEL"), QMessageBox::DestructiveRole);
  QPushButton* again = box.addButton(QStringLiteral("Choose again"), QMessageBox::AcceptRole);
  box.setDefaultButton(again);
  box.setEscapeButton(again);
  connect(this, &Program::shutDownNow, &box, &QMessageBox::reject);
  box.exec();
  return box.clickedButton() == end || shutDown_;
}

void Program::shutdown_once(int code) {
  if (shutDown_) return;
  shutDown_ = true;
  emit shutDownNow();
  exitCode_ = code;
  // A transmission in progress ends here: no callback may reach the station
  // once it is gone.
  if (audio_) audio_->stop_stream(Stream::Output);
  driver_->shutdown();
}

void Program::shutdown_and_quit(int code) {
  shutdown_once(code);
  QCoreApplication::exit(exitCode_);
}

}  // namespace quorvel
