#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include "common/commands.h"
#include "station/driver.h"
#include "station/lifecycle.h"
#include "ui/brightness_slider.h"
#include "ui/callmode/callmode_layout.h"
#include "ui/command_menus.h"
#include "ui/display/display_widget.h"
#include "ui/fonts.h"
#include "ui/picture_button.h"
#include "ui/receive_pane.h"
#include "ui/transmit_pane.h"
#include "ui/window_parts.h"

// The pictures, the icon and the tab texts live in the library's resource
// file; a static library must register them itself.
static void register_window_resources() { Q_INIT_RESOURCE(quorvel); }

namespace quorvel {

namespace {

// The picture buttons of every layout, in creation order.
struct ButtonPlace {
  const char* name;
  int command, x, y;
  Picture initial;
};
constexpr ButtonPlace kButtons[] = {
    {"TxButton", kCmdTx, 704, 490, Picture::TxOff},          {"RxButton", kCmdRx, 762, 490, Picture::RxOn},
    {"PauseButton", kCmdPause, 646, 490, Picture::PauseOff}, {"QtcButton", kCmdQtc, 297, 490, Picture::QtcOff},
    {"QthButton", kCmdQth, 354, 490, Picture::QthOff},
};

constexpr QRect kReceiveRect{0, 0, 825, 289};
constexpr QRect kSliderRect{10, 492, 80, 20};

}  // namespace

QString choose_small_text_file(QWidget* parent) {
  return QFileDialog::getOpenFileName(
      parent, QStringLiteral("Select SMALL text file to send"), QString(),
      QStringLiteral("Text Files (*.txt *.TXT);;HTM Files (*.htm *.HTM);;All Files (*)"));
}

MainWindow::MainWindow(StationDriver& driver) : QMainWindow(nullptr), driver_(driver) {
  register_window_resources();
  setObjectName(QStringLiteral("JVK"));
  // Title bar with system menu, minimise and close; no maximise, no resizing.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  setWindowIcon(QIcon(QStringLiteral(":/quorvel.png")));
  // Until start-up has read the callsign.
  setWindowTitle(QString::fromLatin1(kProgramTitle));
  chooseFileToSend = choose_small_text_file;

  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("client"));
  client_->setFixedSize(kClientWidth, kClientHeight);
  client_->installEventFilter(this);
  setCentralWidget(client_);

  // The display is the ground: every other control lies above it.
  display_ = new DisplayWidget(driver_, client_);
  display_->setObjectName(QStringLiteral("Display"));

  receive_ = new ReceivePane(client_, QColor(255, 250, 205));
  receive_->setObjectName(QStringLiteral("ReceivePane"));
  receive_->setGeometry(kReceiveRect);
  // Arial bold, height 16, average width 6.
  receive_->setFont(arial_cell_font(16, 6, true));
  receive_->setFocusPolicy(Qt::ClickFocus);
  connect(receive_, &ReceivePane::contextMenuWanted, this, &MainWindow::popup);

  set_callmode_layout(false);

  for (const ButtonPlace& b : kButtons) {
    auto* button = new PictureButton(client_, b.command, b.initial);
    button->setObjectName(QString::fromLatin1(b.name));
    button->move(b.x, b.y);
    connect(button, &PictureButton::commandClicked, this, &MainWindow::route);
    connect(button, &PictureButton::contextMenuWanted, this, &MainWindow::right_click_on_button);
    buttons_[b.command] = button;
  }

  slider_ = new BrightnessSlider(client_, driver_);
  slider_->setObjectName(QStringLiteral("BrightnessSlider"));
  slider_->setGeometry(kSliderRect);
  connect(slider_, &BrightnessSlider::contextMenuWanted, this, &MainWindow::popup);

  // The help key: the station answers it (the HeardList's help).
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { driver_.help_request(); });

  menus_ = new CommandMenus(menuBar(), this);
  connect(menus_, &CommandMenus::commandChosen, this, &MainWindow::route);
  // The logbook's key, as in the operator's other programs.
  if (QAction* log = menus_->action(kCmdLogQso)) log->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));

  // The client area is fixed; the window is exactly as large as it and the
  // menu bar.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

MainWindow::~MainWindow() = default;

PictureButton* MainWindow::button(int command) const {
  const auto it = buttons_.find(command);
  return it == buttons_.end() ? nullptr : it->second;
}

void MainWindow::set_callmode_layout(bool on) {
  if (transmit_ && (callmode_ != nullptr) == on) return;  // the layout stands as it is
  // The TransmitPane is made anew for each layout: its text is gone.
  if (transmit_) {
    // Gone for the station at once, deleted once back in the event loop.
    QObject::disconnect(transmit_, nullptr, nullptr, nullptr);
    QObject::disconnect(transmit_->document(), nullptr, transmit_, nullptr);
    transmit_->hide();
    transmit_->deleteLater();
  }
  callmode_.reset();
  transmit_ = new TransmitPane(client_, driver_);
  transmit_->setObjectName(QStringLiteral("TransmitPane"));
  transmit_->setGeometry(transmit_pane_geometry(on));
  connect(transmit_, &TransmitPane::buttonPressed, this, &MainWindow::route);
  transmit_->show();
  if (on) callmode_ = std::make_unique<CallModeLayout>(client_, driver_);
  // The picture buttons and the slider stay above the new controls.
  for (auto& [id, b] : buttons_) b->raise();
  if (slider_) slider_->raise();
  transmit_->setFocus();
  driver_.set_transmit_caret(0);
  // The scale and the waterfall's width follow the layout at once, also
  // while the display timer stands still (transmitting, paused).
  display_->refresh();
}

void MainWindow::route(int command) {
  switch (driver_.command(command)) {
    case CommandOutcome::WindowPart: window_part(command); break;
    case CommandOutcome::Done: break;
    case CommandOutcome::Unknown: return;
  }
  after_command(command);
}

// The check marks are the station's: the toolkit may have toggled the entry
// the operator chose.
void MainWindow::after_command(int command) {
  const CommandEntry* chosen = find_command(command);
  if (!chosen || !chosen->checkable) return;
  for (const CommandEntry& e : command_table())
    if (e.checkable && (e.id == command || (chosen->group != 0 && e.group == chosen->group)))
      menus_->set_check(e.id, driver_.checked(e.id));
}

void MainWindow::window_part(int command) {
  switch (command) {
    case kCmdFileToSend: file_to_send(); break;
    case kCmdCallsign: open_profile(this, driver_, ProfileText::Callsign); break;
    case kCmdLocation: open_profile(this, driver_, ProfileText::Qth); break;
    case kCmdSelectSoundcard: run_soundcard(this, driver_); break;
    case kCmdPttCat: run_ptt_cat(this, driver_); break;
    case kCmdLogQso: open_log_qso(this, driver_); break;
    case kCmdLoggingSettings: open_logging_settings(this, driver_); break;
    case kCmdCopy: receive_->copy(); break;
    case kCmdPaste: receive_->paste(); break;
    case kCmdSelectAll: receive_->selectAll(); break;
    default: break;
  }
  if (command != kCmdCopy && command != kCmdPaste && command != kCmdSelectAll && transmit_) transmit_->setFocus();
}

void MainWindow::file_to_send() {
  const QString path = chooseFileToSend ? chooseFileToSend(this) : QString();
  if (path.isEmpty()) return;
  const QTextCursor c = transmit_->textCursor();
  const int at = c.selectionStart();
  const int length = c.selectionEnd() - c.selectionStart();
  // The path goes to the file system as it is; the driver reads at most
  // 20000 bytes and inserts "[name]" and the text at the caret.
  driver_.send_file(QFile::encodeName(path).toStdString(), at, length);
}

void MainWindow::popup(const QPoint& globalPos) { menus_->rx_screen_menu()->popup(globalPos); }

void MainWindow::right_click_on_button(int command, const QPoint& globalPos) {
  if (command == kCmdQtc)
    open_profile(this, driver_, ProfileText::Qtc);
  else if (command == kCmdQth)
    open_profile(this, driver_, ProfileText::Qth);
  else
    popup(globalPos);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::ContextMenu) {
    popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The program shuts down in its own order and then ends the loop.
  event->ignore();
  if (onCloseRequested) onCloseRequested();
}

}  // namespace quorvel
