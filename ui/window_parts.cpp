#include "ui/window_parts.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QWidget>
#include <vector>

#include "modem/text_codec.h"
#include "station/commands.h"

// The real parts, where this tree has them.
#if __has_include("ui/display/display_widget.h")
#include "ui/display/display_widget.h"
#define QUORVEL_HAS_DISPLAY 1
#endif
#if __has_include("ui/callmode/callmode_tabs.h") && __has_include("ui/callmode/picture_button.h")
#include "ui/callmode/callmode_tabs.h"
#include "ui/callmode/picture_button.h"
#define QUORVEL_HAS_CALLMODE 1
#endif
#if __has_include("ui/dialogs/profile_dialog.h")
#include "ui/dialogs/profile_dialog.h"
#define QUORVEL_HAS_PROFILE 1
#endif
#if __has_include("ui/dialogs/ptt_cat_dialog.h")
#include "ui/dialogs/ptt_cat_dialog.h"
#define QUORVEL_HAS_PTTCAT 1
#endif
#if __has_include("ui/dialogs/soundcard_dialog.h")
#include "ui/dialogs/soundcard_dialog.h"
#define QUORVEL_HAS_SOUNDCARD 1
#endif
#if __has_include("ui/dialogs/alert_dialog.h")
#include "ui/dialogs/alert_dialog.h"
#define QUORVEL_HAS_ALERT 1
#endif

namespace quorvel {

namespace {

[[maybe_unused]] QString from_cp1252(std::string_view bytes) { return QString::fromStdString(cp1252_to_utf8(bytes)); }

}  // namespace

PartsPresent parts_present() {
  PartsPresent p{};
#ifdef QUORVEL_HAS_DISPLAY
  p.display = true;
#endif
#ifdef QUORVEL_HAS_CALLMODE
  p.callmode = true;
#endif
#ifdef QUORVEL_HAS_PROFILE
  p.profileDialogs = true;
#endif
#ifdef QUORVEL_HAS_PTTCAT
  p.pttCatDialog = true;
#endif
#ifdef QUORVEL_HAS_SOUNDCARD
  p.soundcardDialog = true;
#endif
#ifdef QUORVEL_HAS_ALERT
  p.alertDialog = true;
#endif
  return p;
}

// ---- the ground ----

namespace {

#ifdef QUORVEL_HAS_DISPLAY
class DisplayGround final : public Ground {
 public:
  DisplayGround(QWidget* parent, StationDriver& driver) : w_(new DisplayWidget(driver, parent)) {
    w_->setGeometry(0, 0, 825, 514);
  }
  QWidget* widget() override { return w_; }
  void tick() override { w_->tick(); }
  void restore_arrow_cursor() override { w_->restore_arrow_cursor(); }

 private:
  DisplayWidget* w_;
};
#else
// Stand-in: the dark grey ground without the display.
class PlainGround final : public Ground {
 public:
  explicit PlainGround(QWidget* parent) : w_(new QWidget(parent)) {
    w_->setGeometry(0, 0, 825, 514);
    QPalette p = w_->palette();
    p.setColor(QPalette::Window, QColor(64, 64, 64));
    w_->setPalette(p);
    w_->setAutoFillBackground(true);
  }
  QWidget* widget() override { return w_; }
  void tick() override {}
  void restore_arrow_cursor() override { w_->setCursor(Qt::ArrowCursor); }

 private:
  QWidget* w_;
};
#endif

}  // namespace

std::unique_ptr<Ground> make_ground(QWidget* parent, StationDriver& driver) {
#ifdef QUORVEL_HAS_DISPLAY
  return std::make_unique<DisplayGround>(parent, driver);
#else
  (void)driver;
  return std::make_unique<PlainGround>(parent);
#endif
}

// ---- the CallMode controls ----

namespace {

#ifdef QUORVEL_HAS_CALLMODE
class CallModeWidgets final : public CallModeParts {
 public:
  CallModeWidgets(QWidget* parent, StationDriver& driver) : tabs_(new CallModeTabs(driver, parent)) {
    tabs_->setGeometry(370, 290, 455, 198);
    tabs_->show();
    const struct {
      int command, x;
      Picture picture;
    } buttons[] = {{kCmdCallMode, 412, Picture::SelcalOn},
                   {kCmdCq, 471, Picture::CqOff},
                   {kCmdSound, 530, Picture::SoundOff},
                   {kCmdMsgRx, 588, Picture::MsgRxOff}};
    for (const auto& b : buttons) {
      auto* button = new CallModePictureButton(driver, b.command, b.picture, parent);
      button->setGeometry(b.x, 490, 58, 24);
      button->show();
      buttons_.push_back(button);
    }
  }
  ~CallModeWidgets() override {
    delete tabs_;
    for (auto* b : buttons_) delete b;
  }
  CallModePane* pane(Pane p) {
    switch (p) {
      case Pane::Monitor: return tabs_->pane(CallModeTabs::Monitor);
      case Pane::RxFile: return tabs_->pane(CallModeTabs::RxFile);
      case Pane::Syntax: return tabs_->pane(CallModeTabs::Syntax);
      case Pane::Rules: return tabs_->pane(CallModeTabs::Rules);
      default: return nullptr;
    }
  }
  void pane_append(Pane p, Rgb colour, std::string_view text) override {
    if (auto* w = pane(p)) w->append_text(colour, text);
  }
  void pane_set_colour(Pane p, Rgb colour) override {
    if (auto* w = pane(p)) w->set_insertion_colour(colour);
  }
  void pane_set_text(Pane p, std::string_view text) override {
    if (auto* w = pane(p)) w->replace_text(text);
  }
  void heard_list_add(std::string_view entry) override { tabs_->heard_list()->add_entry(entry); }
  void heard_list_delete(int index) override { tabs_->heard_list()->delete_entry(index); }
  void heard_list_clear() override { tabs_->heard_list()->clear_entries(); }
  bool show_picture(int command, Picture picture) override {
    for (auto* b : buttons_)
      if (b->command() == command) {
        b->set_picture(picture);
        return true;
      }
    return false;
  }
  QString monitor_text() override { return tabs_->pane(CallModeTabs::Monitor)->toPlainText(); }

 private:
  CallModeTabs* tabs_;
  std::vector<CallModePictureButton*> buttons_;
};
#else
// Stand-in: the layout narrows the TransmitPane and shows nothing else.
class NoCallModeWidgets final : public CallModeParts {
 public:
  void pane_append(Pane, Rgb, std::string_view) override {}
  void pane_set_colour(Pane, Rgb) override {}
  void pane_set_text(Pane, std::string_view) override {}
  void heard_list_add(std::string_view) override {}
  void heard_list_delete(int) override {}
  void heard_list_clear() override {}
  bool show_picture(int, Picture) override { return false; }
  QString monitor_text() override { return {}; }
};
#endif

}  // namespace

std::unique_ptr<CallModeParts> make_callmode_parts(QWidget* parent, StationDriver& driver) {
#ifdef QUORVEL_HAS_CALLMODE
  return std::make_unique<CallModeWidgets>(parent, driver);
#else
  (void)parent;
  (void)driver;
  return std::make_unique<NoCallModeWidgets>();
#endif
}

// ---- the dialogs ----

void open_profile(QWidget* parent, StationDriver& driver, ProfileText which) {
#ifdef QUORVEL_HAS_PROFILE
  ui::open_profile_dialog(driver, which, parent);
#else
  // Stand-in: a one-line question.
  const char* caption = which == ProfileText::Callsign ? "Callsign"
                        : which == ProfileText::Qtc    ? "QTC message"
                                                       : "QTH, location";
  bool ok = false;
  const QString text = QInputDialog::getText(parent, QString::fromLatin1(caption), QString::fromLatin1(caption),
                                             QLineEdit::Normal, from_cp1252(driver.profile_text(which)), &ok);
  if (ok) driver.profile_dialog_ok(which, utf8_to_cp1252(text.toStdString()));
  if (which == ProfileText::Callsign) driver.callsign_dialog_closed();
#endif
}

void run_ptt_cat(QWidget* parent, StationDriver& driver) {
#ifdef QUORVEL_HAS_PTTCAT
  ui::run_ptt_cat_dialog(driver, parent);
#else
  // Stand-in: no dialog; the station prepares the SetupFile's CAT commands.
  (void)parent;
  (void)driver;
#endif
}

bool run_soundcard(QWidget* parent, StationDriver& driver) {
#ifdef QUORVEL_HAS_SOUNDCARD
  return ui::run_soundcard_dialog(driver, parent) == ui::SoundcardResult::Opened;
#else
  // Stand-in: one device for both directions.
  const SoundcardChoice choice = driver.soundcard_dialog_open();
  QStringList names;
  for (const std::string& d : choice.devices) names << from_cp1252(d);
  if (names.isEmpty()) return false;
  bool ok = false;
  const QString chosen =
      QInputDialog::getItem(parent, QStringLiteral("SELECT SOUNDCARD"), QStringLiteral("Sound device"), names,
                            std::max(choice.inputSelection, 0), false, &ok);
  if (!ok) return false;
  const int position = static_cast<int>(names.indexOf(chosen));
  return driver.soundcard_dialog_ok(position, position);
#endif
}

void open_alert(QWidget* parent, StationDriver& driver, int alertId, std::string_view text,
                std::function<void()> focusTransmitPane) {
#ifdef QUORVEL_HAS_ALERT
  ui::show_alert_dialog(driver, alertId, text, std::move(focusTransmitPane), parent);
#else
  // Stand-in: a modeless message box, plain text.
  auto* box =
      new QMessageBox(QMessageBox::Information, QStringLiteral("ALERT"), from_cp1252(text), QMessageBox::Ok, parent);
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  QObject::connect(box, &QMessageBox::finished, box, [&driver, alertId, focusTransmitPane] {
    driver.alert_closed(alertId);
    if (focusTransmitPane) focusTransmitPane();
  });
  box->show();
#endif
}

}  // namespace quorvel
