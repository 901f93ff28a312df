// The dialogs on a real station (simulated sound card, in-memory serial
// line, virtual time, headless window): what each button, Enter, Esc and the
// close box store and report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <memory>

#include "audio/simulated_audio.h"
#include "common/clock.h"
#include "station/driver.h"
#include "station/headless_ui.h"
#include "station/station.h"
#include "rig/hamlib_rig.h"
#include "rig/hamlib_settings.h"
#include "station/rig_control.h"
#include "rig/serial_line.h"
#include "ui/dialogs/alert_dialog.h"
#include "ui/dialogs/profile_dialog.h"
#include "ui/dialogs/ptt_cat_dialog.h"
#include "ui/dialogs/soundcard_dialog.h"

namespace quorvel::ui {
namespace {

namespace fs = std::filesystem;

// The desktop's list: the server's default, a card through ALSA, and the
// radio as a sink and its monitor.
class TwoSystemAudio final : public AudioDevice {
 public:
  // Each override below forwards to this device unchanged, so the station gets the simulated
  // behaviour, and the tests read its call log and stream state through it directly.
  SimulatedAudioDevice sim;
  TwoSystemAudio() {
    // Judging by the soundcard test's lists, the first flag marks an input and the second an
    // output, so each direction offers three devices: the desktop default and the ALSA card both
    // ways, the monitor only as input, the radio only as output.
    sim.set_devices({{"Desktop default", "PulseAudio", "default", true, true, true},
                     {"HDA Intel PCH: ALC3246 Analog (hw:0,0)", "ALSA", "ALSA:hw:0,0", true, true},
                     {"Monitor of Radio", "PulseAudio", "radio.monitor", true, false},
                     {"Radio", "PulseAudio", "radio", false, true}});
  }
  int initialize() override { return sim.initialize(); }
  int terminate() override { return sim.terminate(); }
  int open_stream(Stream s, int in, int out, AudioCallbacks* c) override { return sim.open_stream(s, in, out, c); }
  int start_stream(Stream s) override { return sim.start_stream(s); }
  int stop_stream(Stream s) override { return sim.stop_stream(s); }
  int close_stream(Stream s) override { return sim.close_stream(s); }
  int device_count() override { return sim.device_count(); }
  std::string device_name(int i) override { return sim.device_name(i); }
  DeviceInfo device_info(int i) override { return sim.device_info(i); }
  std::string error_text(int code) override { return sim.error_text(code); }
};

// Each test gets its own temporary folder, simulated audio, in-memory serial line, in-process
// Hamlib rig, virtual clock and headless UI; the station driver over them is built only when a
// test first asks for it.
class DialogsTest : public ::testing::Test {
 protected:
  DialogsTest() {
    // mkdtemp fills in the X's in place, so the template has to be a writable array rather than a
    // string literal.
    char name[] = "/tmp/quorvel-dialogs-XXXXXX";
    folder = ::mkdtemp(name);
  }
  // Teardown order matters: the dialogs are built on the driver, so every top-level window is
  // deleted first, then the driver, and only then its folder.
  ~DialogsTest() override {
    // QPointer turns null if deleting one window already took another with it, and deleting a null
    // pointer does nothing.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (!w->parentWidget()) windows.emplace_back(w);
    for (QPointer<QWidget>& w : windows) delete w.data();  // a window's popups go with it
    driver_.reset();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(folder, ec);
  }
  StationDriver& driver() {
    // The driver is built lazily so that a test can either start it through started() or call
    // start() itself with a callback, as the run_ptt_cat_dialog test does.
    if (!driver_) driver_ = std::make_unique<StationDriver>(StationPorts{&audio, &line, &clock, folder, &rig}, ui);
    return *driver_;
  }
  StationDriver& started() {
    // Requests recorded while starting are cleared, so counts such as FocusTransmitPane == 1 or
    // SetTitle == 0 see only what the test itself caused.
    driver().start();
    ui.clear_requests();
    return *driver_;
  }
  template <class T>
  static T* child(QWidget* dialog, int id) {
    // Controls are found by the object name control_name gives each numeric id; the expectation is
    // non-fatal, so a missing control is reported and null returned, and callers ASSERT where they
    // need it.
    T* w = dialog->findChild<T*>(control_name(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
  }
  static void click(QWidget* dialog, int id) {
    QPushButton* b = child<QPushButton>(dialog, id);
    // A missing button is only reported by child(), not clicked, so the test goes on instead of
    // crashing.
    if (b) QTest::mouseClick(b, Qt::LeftButton);
  }
  static void settle() {
    // Deferred deletions are delivered first, so a dialog that deleted itself on closing is really
    // gone and its QPointer is null before the test looks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  fs::path folder;
  TwoSystemAudio audio;
  MemorySerialLine line;
  HamlibRig rig;  // Hamlib in this process: its model list, its dummy radio
  VirtualClock clock;
  HeadlessUi ui;
  // Null until driver() first builds it; tests reset it to get a fresh station.
  std::unique_ptr<StationDriver> driver_;
};

// ---- Callsign, QTC message, QTH location ----

TEST_F(DialogsTest, ProfileDialogsHaveTheirTextsIdsAndFrame) {
  // Ties each profile text to its caption, label and field id; 4050 is the single-line callsign
  // field, 4051 and 4052 the larger QTC and QTH boxes.
  struct Case {
    ProfileText which;
    const char* caption;
    const char* label;
    int field;
  } cases[] = {{ProfileText::Callsign, "Callsign", "Enter callsign", 4050},
               {ProfileText::Qtc, "QTC message", "Enter message", 4051},
               {ProfileText::Qth, "QTH, location", "Enter location", 4052}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    ProfileDialog* d = open_profile_dialog(started(), c.which);
    EXPECT_EQ(d->windowTitle(), c.caption);
    EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(d->isModal()) << "the main window stays usable";
    // Size, position and every control rectangle are given in dialog units and turned into pixels
    // by units().
    const DialogUnits u = d->units();
    EXPECT_EQ(d->size(), QSize(u.x(200), u.y(60)));
    EXPECT_EQ(d->pos(), QPoint(u.x(150), u.y(150)));
    QLabel* label = d->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), c.label);
    QWidget* field = child<QWidget>(d, c.field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->geometry(), c.field == 4050 ? u.rect(10, 25, 100, 11) : u.rect(12, 16, 120, 32));
    // Id 332 is Cancel and id 1 is OK throughout these tests.
    EXPECT_EQ(child<QPushButton>(d, 332)->geometry(), u.rect(150, 18, 40, 14));
    EXPECT_EQ(child<QPushButton>(d, 1)->geometry(), u.rect(150, 34, 40, 14));
    EXPECT_FALSE(child<QPushButton>(d, 1)->isDefault());
    EXPECT_EQ(d->focusWidget(), field);
    // The dialog goes before the driver it was built on; resetting the driver makes started()
    // build and start a new station for the next case.
    delete d;
    driver_.reset();
  }
}

TEST_F(DialogsTest, CallsignOkEnterCancelEscAndCloseBox) {
  StationDriver& drv = started();
  EXPECT_EQ(drv.profile_text(ProfileText::Callsign), "nocall");

  // OK stores the edited text and sets the title again.
  QPointer<ProfileDialog> d = open_profile_dialog(drv, ProfileText::Callsign);
  QLineEdit* field = child<QLineEdit>(d, 4050);
  EXPECT_EQ(field->text(), "nocall");
  field->setText("DL1ABC");
  // OK stores the text and closes the dialog, which then deletes itself; settle() delivers that
  // deletion.
  click(d, 1);
  settle();
  EXPECT_TRUE(d.isNull()) << "the dialog is gone once closed";
  EXPECT_EQ(drv.profile_text(ProfileText::Callsign), "DL1ABC");
  EXPECT_EQ(ui.title, " QUORVEL beta v0.22  DL1ABC");
  // Exactly one, because started() cleared the requests from starting up.
  EXPECT_EQ(ui.count(UiRequest::FocusTransmitPane), 1);

  // Esc does nothing; Enter is OK.
  d = open_profile_dialog(drv, ProfileText::Callsign);
  field = child<QLineEdit>(d, 4050);
  field->setText("G4XYZ");
  QTest::keyClick(field, Qt::Key_Escape);
  settle();
  ASSERT_FALSE(d.isNull());
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(drv.profile_text(ProfileText::Callsign), "DL1ABC");
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  EXPECT_TRUE(d.isNull());
  EXPECT_EQ(drv.profile_text(ProfileText::Callsign), "G4XYZ");

  // Cancel and the close box store nothing, but the title is set again.
  for (bool closeBox : {false, true}) {
    d = open_profile_dialog(drv, ProfileText::Callsign);
    child<QLineEdit>(d, 4050)->setText("EDITED");
    // Cleared first so that the check below proves the title is written again by Cancel and by the
    // close box.
    ui.title.clear();
    if (closeBox)
      d->close();
    else
      click(d, 332);
    settle();
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(drv.profile_text(ProfileText::Callsign), "G4XYZ");
    EXPECT_EQ(ui.title, " QUORVEL beta v0.22  G4XYZ");
  }
}

TEST_F(DialogsTest, MultiLineFieldsJoinLinesAndTakeEnterAsOk) {
  StationDriver& drv = started();
  for (ProfileText which : {ProfileText::Qtc, ProfileText::Qth}) {
    QPointer<ProfileDialog> d = open_profile_dialog(drv, which);
    QPlainTextEdit* field = child<QPlainTextEdit>(d, which == ProfileText::Qtc ? 4051 : 4052);
    field->setPlainText("first");
    field->moveCursor(QTextCursor::End);
    // Ctrl+Return is how a line break is typed; a plain Enter is taken as OK further down.
    QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);  // a line break
    QTest::keyClicks(field, "second");
    // A pasted CRLF counts as one line break, which is why the text holds two '\n' and not three.
    field->insertPlainText("\r\nthird");  // as pasted
    EXPECT_EQ(field->toPlainText().count('\n'), 2);
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    ASSERT_FALSE(d.isNull()) << "Esc closes nothing";
    QTest::keyClick(field, Qt::Key_Enter);  // OK, not a line break
    settle();
    EXPECT_TRUE(d.isNull());
    // On storing, the lines are joined with nothing in between.
    EXPECT_EQ(drv.profile_text(which), "firstsecondthird");
  }
  // Counted over both the QTC and QTH dialogs since the requests were cleared.
  EXPECT_EQ(ui.count(UiRequest::SetTitle), 0) << "only the Callsign dialog sets the title";

  // Cancel after editing keeps the stored text.
  QPointer<ProfileDialog> d = open_profile_dialog(drv, ProfileText::Qth);
  child<QPlainTextEdit>(d, 4052)->setPlainText("elsewhere");
  // The QPointer d is not checked here; only the stored text matters, which Cancel leaves at the
  // value OK stored above.
  click(d, 332);
  settle();
  EXPECT_EQ(drv.profile_text(ProfileText::Qth), "firstsecondthird");
}

TEST_F(DialogsTest, StoredTextIsCutToItsCapacityInWindows1252) {
  StationDriver& drv = started();
  struct Case {
    ProfileText which;
    std::size_t capacity;
  } cases[] = {{ProfileText::Callsign, 79}, {ProfileText::Qtc, 255}, {ProfileText::Qth, 255}};
  for (const Case& c : cases) {
    QPointer<ProfileDialog> d = open_profile_dialog(drv, c.which);
    // 302 characters, more than any capacity, so each stored text is cut; in Windows-1252 é is
    // 0xE9 and € is 0x80, one byte each, so the stored size equals the capacity exactly.
    const QString typed = QString::fromUtf8("\xC3\xA9\xE2\x82\xAC") + QString(300, 'x');  // é€ then x
    // Only the callsign dialog has a line edit named for 4050; the others hold a plain text edit.
    if (QLineEdit* l = d->findChild<QLineEdit*>(control_name(4050)))
      l->setText(typed);
    else
      d->findChild<QPlainTextEdit*>()->setPlainText(typed);
    click(d, 1);
    settle();
    const std::string stored = drv.profile_text(c.which);
    EXPECT_EQ(stored.size(), c.capacity);
    EXPECT_EQ(stored.substr(0, 3), "\xE9\x80x") << "one byte per character, Windows-1252";
  }
  // The dialog shows stored Windows-1252 text as the characters they are.
  ProfileDialog* d = open_profile_dialog(drv, ProfileText::Qtc);
  // The stored bytes are decoded back from Windows-1252, so the reopened QTC dialog starts with
  // the same two characters.
  EXPECT_TRUE(d->field_text().startsWith(QString::fromUtf8("\xC3\xA9\xE2\x82\xAC")));
}

TEST_F(DialogsTest, ASecondRequestRaisesTheOpenDialogOfThatKind) {
  StationDriver& drv = started();
  ProfileDialog* callsign = open_profile_dialog(drv, ProfileText::Callsign);
  // The same pointer comes back for the same kind, while a different kind opens its own dialog.
  EXPECT_EQ(open_profile_dialog(drv, ProfileText::Callsign), callsign);
  EXPECT_NE(open_profile_dialog(drv, ProfileText::Qth), callsign);
}

// ---- ALERT ----

TEST_F(DialogsTest, AlertsShowPlainTextAreModelessAndReportTheirClosing) {
  StationDriver& drv = started();
  // Three alerts the station waits to acknowledge, as the alert trigger leaves them.
  for (auto [id, call] : {std::pair{7, "AA1A"}, {8, "BB2B"}, {9, "CC3C"}}) {
    // The sender call array is value-initialised by {}, and strncpy copies at most size - 1 bytes,
    // so the last byte stays zero as a terminator.
    CallModeState::PendingAlert pending{id, {}};
    std::strncpy(pending.senderCall.data(), call, pending.senderCall.size() - 1);
    drv.station_internals().callMode.pendingAlerts.push_back(pending);
  }
  int focusCalls = 0;
  // Markup and the byte 0xE9 are given raw; only this first alert gets a focus callback.
  QPointer<AlertDialog> a = show_alert_dialog(drv, 7, "<b>bold</b> &amp; \xE9", [&] { ++focusCalls; });
  QPointer<AlertDialog> b = show_alert_dialog(drv, 8, "second");
  QPointer<AlertDialog> c = show_alert_dialog(drv, 9, "third");
  EXPECT_TRUE(a->isVisible() && b->isVisible() && c->isVisible()) << "several at once";
  EXPECT_FALSE(a->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing blocks the main window";
  EXPECT_EQ(a->windowTitle(), "ALERT");
  EXPECT_EQ(a->font().pointSize(), 12);
  QTextEdit* field = child<QTextEdit>(a, 330);
  EXPECT_EQ(field->toPlainText(), QString::fromUtf8("<b>bold</b> &amp; \xC3\xA9")) << "markup shows literally";
  // Only the horizontal bits of the alignment are compared, so vertical alignment flags do not
  // matter.
  EXPECT_EQ(field->document()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  const DialogUnits u = a->units();
  EXPECT_EQ(a->size(), QSize(u.x(300), u.y(120)));
  EXPECT_EQ(field->geometry(), u.rect(8, 36, 280, 28));
  EXPECT_EQ(child<QPushButton>(a, 1)->geometry(), u.rect(108, 100, 88, 14));

  QTest::keyClick(a, Qt::Key_Escape);
  settle();
  ASSERT_FALSE(a.isNull()) << "Esc closes nothing";
  // Each closes on its own: Enter, the close box, OK.
  QTest::keyClick(field, Qt::Key_Return);
  b->close();
  settle();
  EXPECT_TRUE(a.isNull());
  EXPECT_TRUE(b.isNull());
  EXPECT_FALSE(c.isNull());
  EXPECT_EQ(focusCalls, 1) << "OK gives the focus back to the TransmitPane";
  // Each closing appends the sender's call and " Alert ack" once, in closing order, with no
  // separator between them; the third alert is still open and adds nothing yet.
  EXPECT_EQ(drv.transmit_text(), "AA1A Alert ackBB2B Alert ack") << "each closing acknowledged once";
  click(c, 1);
  settle();
  EXPECT_TRUE(c.isNull());
  EXPECT_EQ(drv.transmit_text(), "AA1A Alert ackBB2B Alert ackCC3C Alert ack");
}

// ---- PTT/CAT settings ----

TEST_F(DialogsTest, PttCatDialogShowsTheStationsChoices) {
  StationDriver& drv = started();
  PttCatDialog d(drv);
  EXPECT_EQ(d.windowTitle(), "PTT/CAT settings");
  EXPECT_EQ(d.size(), QSize(d.units().x(200), d.units().y(150)));
  // The station's own dialog state is the reference the combo boxes are compared with.
  const PttCatDialogState state = drv.ptt_cat_dialog_open();
  QComboBox* ports = child<QComboBox>(&d, 4004);
  QComboBox* rigs = child<QComboBox>(&d, 4005);
  ASSERT_EQ(ports->count(), static_cast<int>(state.ports.size()));
  // In the shown cases an entry's index is its port number, so entry 99 reads COM99.
  EXPECT_EQ(ports->itemText(99), "COM99");
  EXPECT_EQ(ports->currentIndex(), state.portSelection);
  ASSERT_EQ(rigs->count(), static_cast<int>(state.rigs.size()));
  EXPECT_EQ(rigs->itemText(6), QString::fromStdString(state.rigs[6]));
  EXPECT_EQ(rigs->currentIndex(), state.rigSelection);
  // 4007 is checked when the dialog opens with the station's default choice.
  EXPECT_TRUE(child<QRadioButton>(&d, 4007)->isChecked()) << "Use PTT at every start";
  EXPECT_EQ(child<QRadioButton>(&d, 4006)->text(), "Use CAT");
  EXPECT_EQ(child<QRadioButton>(&d, 4008)->text(), "Use CAT commands from file");
}

TEST_F(DialogsTest, PttCatApplyFailureKeepsTheDialogOpen) {
  StationDriver& drv = started();
  PttCatDialog d(drv);
  d.show();
  QRadioButton* cat = child<QRadioButton>(&d, 4006);
  // Clicking at x = 6 hits the indicator, and the choice of CAT reaches the station at once,
  // before any Apply.
  QTest::mouseClick(cat, Qt::LeftButton, {}, QPoint(6, cat->height() / 2));  // Use CAT, at once
  EXPECT_EQ(drv.ptt_cat_dialog_open().method, PttMethod::Cat);
  child<QComboBox>(&d, 4004)->setCurrentIndex(0);  // COM0 never opens
  child<QComboBox>(&d, 4005)->setCurrentIndex(6);  // 76,ICOM 7200
  // With a port that never opens, Apply keeps the dialog visible, shows one message box with the
  // serial port error caption and leaves the line closed.
  click(&d, 1);
  EXPECT_TRUE(d.isVisible());
  ASSERT_EQ(ui.messageBoxes.size(), 1u);
  EXPECT_EQ(ui.messageBoxes[0].first, kComportErrorCaption);
  EXPECT_FALSE(line.is_open());

  child<QComboBox>(&d, 4004)->setCurrentIndex(3);
  // Enter in the port box acts as Apply, this time with a port that opens.
  QTest::keyClick(child<QComboBox>(&d, 4004), Qt::Key_Return);  // Enter is Apply
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(line.is_open());
  EXPECT_EQ(line.lastSettings.portName, "COM3");
  // Events from opening are dropped, so the log below holds only what the transmit command writes.
  line.events.clear();
  drv.set_signal_level(1000);  // a quiet channel: nothing holds the transmission back
  EXPECT_EQ(drv.command(kCmdTx), CommandOutcome::Done);
  // The transmit command sends exactly this one write to the line for the chosen radio entry.
  EXPECT_EQ(line.log(), std::vector<std::string>{"write FE FE 76 E0 1C 00 01 FD"});
}

TEST_F(DialogsTest, PttCatCancelEscAndTypedPort) {
  StationDriver& drv = started();
  {
    PttCatDialog d(drv);
    d.show();
    // Esc is ignored here as in the other dialogs; only Cancel closes, without opening the line.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible()) << "Esc closes nothing";
    click(&d, 332);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(line.is_open());
  }
  // A port typed into the edit field selects no entry: it is opened by name.
  PttCatDialog d(drv);
  d.show();
  child<QComboBox>(&d, 4004)->setEditText("/dev/ttyUSB0");
  // Text that matches no entry gives a selection of -1; on OK the port is opened by that name.
  EXPECT_EQ(combo_selection(*child<QComboBox>(&d, 4004)), -1);
  click(&d, 1);
  EXPECT_EQ(line.lastSettings.portName, "/dev/ttyUSB0");
  child<QComboBox>(&d, 4004)->setEditText("com5");
  // The match ignores case, so "com5" selects entry 5.
  EXPECT_EQ(combo_selection(*child<QComboBox>(&d, 4004)), 5) << "an entry's text selects it";
}

TEST_F(DialogsTest, RunPttCatDialogReturnsAfterClosing) {
  StationDriver& drv = driver();
  bool shown = false;
  // The callback given to start() runs the modal dialog, and run_ptt_cat_dialog blocks until it
  // closes; the zero-delay timer queued just before fires inside the dialog's own event loop.
  drv.start([&] {
    QTimer::singleShot(0, [&] {
      // The timer's lambda finds the dialog as the active modal widget, picks port 2 and clicks
      // OK, which ends the blocking call.
      auto* d = qobject_cast<PttCatDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      shown = d->isVisible();
      d->findChild<QComboBox*>(control_name(4004))->setCurrentIndex(2);
      d->findChild<QPushButton*>(control_name(1))->click();
    });
    run_ptt_cat_dialog(drv);
  });
  EXPECT_TRUE(shown);
  EXPECT_TRUE(line.is_open());
  EXPECT_EQ(line.lastSettings.portName, "COM2");
}

// The Hamlib entry: its fields show the stored choice, follow the route and
// the way of keying, find the model from part of its name, and "Apply"
// connects Hamlib's dummy radio (here in this process).
TEST_F(DialogsTest, PttCatHamlibFieldsFollowTheLastEntryAndApplyConnects) {
  StationDriver& drv = started();
  HamlibSettings stored;
  stored.model = 3073;
  stored.device = "/dev/ttyUSB7";
  stored.speed = 19200;
  stored.ptt = HamlibPtt::Rts;
  stored.pttDevice = "/dev/ttyUSB8";
  // Saved before the dialog is built, so the dialog opens on these stored values.
  ASSERT_TRUE(save_hamlib_settings(folder, stored));
  PttCatDialog d(drv);
  d.show();
  auto* model = d.findChild<QComboBox*>("hamlibModel");
  auto* pttType = d.findChild<QComboBox*>("hamlibPtt");
  auto* pttDevice = d.findChild<QComboBox*>("hamlibPttDevice");
  auto* host = d.findChild<QLineEdit*>("hamlibHost");
  auto* port = d.findChild<QLineEdit*>("hamlibPort");
  ASSERT_TRUE(model && pttType && pttDevice && host && port);
  // The Hamlib fields stay hidden until the rig box is set to kHamlibRigPosition.
  EXPECT_FALSE(d.hamlib_shown());
  EXPECT_FALSE(model->isVisible());

  child<QComboBox>(&d, 4005)->setCurrentIndex(kHamlibRigPosition);
  EXPECT_TRUE(d.hamlib_shown());
  EXPECT_TRUE(model->isVisible());
  EXPECT_GT(d.height(), d.units().y(150)) << "the dialog grows by the fields";
  EXPECT_FALSE(child<QComboBox>(&d, 4004)->isEnabled()) << "Hamlib keys its own way";
  EXPECT_FALSE(child<QRadioButton>(&d, 4007)->isEnabled());
  EXPECT_EQ(model->currentText(), "Icom IC-7300 (3073)");
  EXPECT_EQ(d.findChild<QComboBox*>("hamlibDevice")->currentText(), "/dev/ttyUSB7");
  EXPECT_EQ(pttType->currentText(), "RTS");
  EXPECT_TRUE(pttDevice->isEnabled());
  EXPECT_FALSE(host->isEnabled()) << "rigctld's fields wait for its route";
  HamlibSettings fields;
  QString problem;
  ASSERT_TRUE(d.hamlib_fields(fields, problem)) << problem.toStdString();
  // Every field read back from the dialog must equal what was saved.
  EXPECT_EQ(fields, stored);

  // The model from what the operator typed.
  struct Typed {
    const char* text;
    int model;  // -1: not a model
  } typed[] = {{"ic-7300", 3073},         {"1020", 1020}, {"Hamlib Dummy (1)", 1},
               {"dummy", -1} /* two */, {"no such radio", -1}};
  for (const Typed& t : typed) {
    model->setEditText(QString::fromLatin1(t.text));
    const bool ok = d.hamlib_fields(fields, problem);
    EXPECT_EQ(ok, t.model > 0) << t.text;
    if (ok) {
      EXPECT_EQ(fields.model, t.model) << t.text;
    }
  }
  // As the operator types, the list offers every entry containing the text.
  QCompleter* completer = model->completer();
  ASSERT_NE(completer, nullptr);
  completer->setCompletionPrefix("ft-8");
  ASSERT_GT(completer->completionCount(), 3);
  // setCurrentRow returns false past the last row, so the loop checks every completion offered for
  // "ft-8".
  for (int i = 0; completer->setCurrentRow(i); ++i)
    EXPECT_TRUE(completer->currentCompletion().contains("FT-8", Qt::CaseInsensitive));

  // CAT keys through the radio's own port.
  pttType->setCurrentIndex(0);
  EXPECT_FALSE(pttDevice->isEnabled());
  model->setEditText("Hamlib Dummy (1)");
  ASSERT_TRUE(d.hamlib_fields(fields, problem));
  EXPECT_EQ(fields.pttDevice, "");

  // rigctld: its host and port instead.
  d.findChild<QRadioButton*>("hamlibRigctld")->click();
  EXPECT_TRUE(host->isEnabled());
  EXPECT_FALSE(model->isEnabled());
  port->clear();
  // On the rigctld route the model box is disabled, and an empty port is refused.
  EXPECT_FALSE(d.hamlib_fields(fields, problem));
  port->setText("4533");
  ASSERT_TRUE(d.hamlib_fields(fields, problem));
  EXPECT_EQ(fields.route, HamlibRoute::Rigctld);
  EXPECT_EQ(fields.port, 4533);

  // A model that is not in the list is said in the dialog; nothing connects.
  d.findChild<QRadioButton*>("hamlibDirect")->click();
  model->setEditText("no such radio");
  // An unknown model is reported inside the dialog itself, with no message box, and the rig stays
  // closed.
  click(&d, 1);
  EXPECT_TRUE(d.isVisible());
  EXPECT_FALSE(d.hamlib_message().isEmpty());
  EXPECT_FALSE(rig.is_open());
  EXPECT_TRUE(ui.messageBoxes.empty());

  // The dummy radio (no serial port, no speed) connects; the choice is kept.
  model->setEditText("Hamlib Dummy (1)");
  // The dummy radio needs no serial device and a speed of 0, and then it connects; the rig
  // selection and the model are both stored.
  d.findChild<QComboBox*>("hamlibDevice")->setEditText("");
  d.findChild<QComboBox*>("hamlibSpeed")->setEditText("0");
  click(&d, 1);
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(rig.is_open()) << rig.last_error();
  EXPECT_EQ(drv.ptt_cat_dialog_open().rigSelection, kHamlibRigPosition);
  std::string note;
  EXPECT_EQ(load_hamlib_settings(folder, note).model, 1);

  // A table entry hides the fields again.
  PttCatDialog again(drv);
  // A new dialog opens on the stored Hamlib entry, so the fields show from the start.
  EXPECT_TRUE(again.hamlib_shown());
  child<QComboBox>(&again, 4005)->setCurrentIndex(6);
  EXPECT_FALSE(again.hamlib_shown());
  // Choosing a table entry brings back the base size and enables the port box again.
  EXPECT_EQ(again.size(), QSize(again.units().x(200), again.units().y(150)));
  EXPECT_TRUE(child<QComboBox>(&again, 4004)->isEnabled());
}

// ---- SELECT SOUNDCARD ----

TEST_F(DialogsTest, SoundcardDialogPreselectsAndReopensOnOk) {
  StationDriver& drv = started();
  {
    SoundcardDialog d(drv);
    EXPECT_EQ(d.windowTitle(), "SELECT SOUNDCARD");
    EXPECT_EQ(d.size(), QSize(d.units().x(274), d.units().y(60)));
    QComboBox* in = child<QComboBox>(&d, 4011);
    QComboBox* out = child<QComboBox>(&d, 4012);
    // Each box lists the devices of its direction, by name.
    ASSERT_EQ(in->count(), 3);
    ASSERT_EQ(out->count(), 3);
    // Each entry reads as the name, then the host system and the directions in brackets.
    EXPECT_EQ(in->itemText(0), "Desktop default (PulseAudio; input and output)");
    EXPECT_EQ(in->itemText(1), "HDA Intel PCH: ALC3246 Analog (hw:0,0) (ALSA; input and output)");
    EXPECT_EQ(in->itemText(2), "Monitor of Radio (PulseAudio; input)");
    EXPECT_EQ(out->itemText(2), "Radio (PulseAudio; output)");
    EXPECT_EQ(in->currentIndex(), 0);
    EXPECT_EQ(out->currentIndex(), 0);
    d.show();
    in->setCurrentIndex(2);
    out->setCurrentIndex(2);
    // Calls made so far are cleared, so only what OK triggers is searched for the open call.
    audio.sim.clear_calls();
    QTest::keyClick(in, Qt::Key_Return);  // Enter is OK
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(d.opened());
    const auto calls = audio.sim.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "open Input 2 3"), calls.end());
    EXPECT_TRUE(audio.sim.is_running(Stream::Input));
  }
  {
    SoundcardDialog d(drv);  // opens on the chosen devices
    // A new dialog preselects the devices chosen by the last OK.
    EXPECT_EQ(child<QComboBox>(&d, 4011)->currentIndex(), 2);
    EXPECT_EQ(child<QComboBox>(&d, 4012)->currentIndex(), 2);
    d.show();
    child<QComboBox>(&d, 4011)->setCurrentIndex(0);
    audio.sim.clear_calls();
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    click(&d, 332);
    EXPECT_FALSE(d.isVisible());
    // Neither Esc nor Cancel makes any call to the audio device.
    EXPECT_TRUE(audio.sim.calls().empty()) << "Cancel changes nothing";
  }
  SoundcardDialog d(drv);
  // Cancel did not change the stored choice either.
  EXPECT_EQ(child<QComboBox>(&d, 4011)->currentIndex(), 2);
}

// Pictures of every dialog, written beside the test program (the build's
// tests folder) to look at.
TEST_F(DialogsTest, SavesAPictureOfEachDialog) {
  StationDriver& drv = started();
  // These dialogs are top-level windows left open; the fixture's destructor deletes them.
  std::vector<std::pair<QWidget*, QString>> dialogs = {
      {open_profile_dialog(drv, ProfileText::Callsign), "dialog_callsign.png"},
      {open_profile_dialog(drv, ProfileText::Qtc), "dialog_qtc.png"},
      {open_profile_dialog(drv, ProfileText::Qth), "dialog_qth.png"},
      {show_alert_dialog(drv, 1, "DL1ABC: <b>QRV</b> on 14.080?"), "dialog_alert.png"},
      {new PttCatDialog(drv), "dialog_pttcat.png"},
      {new SoundcardDialog(drv), "dialog_soundcard.png"},
  };
  // With the Hamlib entry chosen: the dialog grows by its fields.
  auto* hamlib = new PttCatDialog(drv);
  child<QComboBox>(hamlib, 4005)->setCurrentIndex(kHamlibRigPosition);
  EXPECT_TRUE(hamlib->hamlib_shown());
  dialogs.emplace_back(hamlib, "dialog_pttcat_hamlib.png");
  for (auto& [dialog, file] : dialogs) {
    dialog->show();
    const QImage picture = dialog->grab().toImage();
    // grab() gives device pixels, so the picture is the widget size times the device pixel ratio.
    EXPECT_EQ(picture.size(), dialog->size() * dialog->devicePixelRatio());
    // Each picture is written into the folder that holds the test program.
    const QString path = QCoreApplication::applicationDirPath() + "/" + file;
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
  }
}

}  // namespace
}  // namespace quorvel::ui
