#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <fstream>

#include "tests/gui/display_fixture.h"

namespace quorvel::gui_test {
namespace {

void flush_deletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void click(QWidget* w, QPoint p) {
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }
}

void click_entry(HeardList* list, int row) { click(list->viewport(), list->visualItemRect(list->item(row)).center()); }

// What the layout looks like when the station switches it on, and that the
// tabs show their panes; off removes every control again.
TEST(CallModeLayout, GeometryPicturesAndTabs) {
  GuiStation st;
  st.client->show();
  EXPECT_EQ(transmit_pane_geometry(false), QRect(0, 290, 825, 70));
  st.driver->command(kCmdCallModeOnOff);
  ASSERT_TRUE(st.ui.callMode);
  EXPECT_EQ(transmit_pane_geometry(true), QRect(0, 290, 369, 70));
  CallModeTabs* tabs = st.ui.callMode->tabs();
  EXPECT_EQ(tabs->parentWidget(), st.client.get());
  EXPECT_EQ(tabs->geometry(), QRect(370, 290, 455, 198));

  struct PaneCase {
    CallModeTabs::Tab tab;
    QRect geometry;
    QColor ground;
  };
  const PaneCase panes[] = {
      {CallModeTabs::Monitor, {0, 23, 383, 174}, {255, 250, 221}},
      {CallModeTabs::RxFile, {0, 23, 453, 174}, {200, 255, 230}},
      {CallModeTabs::Syntax, {0, 23, 453, 174}, {200, 230, 255}},
      {CallModeTabs::Rules, {0, 23, 453, 174}, {200, 230, 255}},
  };
  for (const PaneCase& p : panes) {
    SCOPED_TRACE(p.tab);
    CallModePane* pane = tabs->pane(p.tab);
    EXPECT_EQ(pane->geometry(), p.geometry);
    EXPECT_EQ(pane->palette().color(QPalette::Base), p.ground);
    EXPECT_TRUE(pane->font().bold());
    EXPECT_EQ(QFontInfo(pane->font()).family(), QStringLiteral("Carlito"));
    // A 16-pixel cell, characters about 6 pixels wide.
    EXPECT_NEAR(QFontMetrics(pane->font()).height(), 16, 1);
    EXPECT_NEAR(QFontMetrics(pane->font()).averageCharWidth(), 6, 1);
  }
  EXPECT_EQ(tabs->heard_list()->geometry(), QRect(383, 23, 70, 184));
  EXPECT_FALSE(tabs->heard_list()->font().bold());
  EXPECT_TRUE(tabs->pane(CallModeTabs::Syntax)->toPlainText().startsWith("QUORVEL Syntax"));
  EXPECT_TRUE(tabs->pane(CallModeTabs::Rules)->toPlainText().startsWith("QUORVEL Operating Rules"));
  ASSERT_EQ(tabs->tab_bar()->count(), 4);
  const char* names[] = {"Monitor", "RX File", "Syntax", "Rules"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(tabs->tab_bar()->tabText(i), names[i]);

  struct ButtonCase {
    int command, x;
    Picture picture;
  };
  const ButtonCase buttons[] = {{kCmdCallMode, 412, Picture::SelcalOn},
                                {kCmdCq, 471, Picture::CqOff},
                                {kCmdSound, 530, Picture::SoundOff},
                                {kCmdMsgRx, 588, Picture::MsgRxOff}};
  for (const ButtonCase& b : buttons) {
    SCOPED_TRACE(b.command);
    PictureButton* button = st.ui.callMode->button(b.command);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), QRect(b.x, 490, 58, 24));
    EXPECT_EQ(button->picture(), b.picture);
    EXPECT_EQ(button->parentWidget(), st.client.get());
  }
  // A click is the command: SELCAL puts the station to Sleep and back.
  click(st.ui.callMode->button(kCmdCallMode), {5, 5});
  EXPECT_FALSE(st.driver->status().active);
  EXPECT_EQ(st.ui.callMode->button(kCmdCallMode)->picture(), Picture::SelcalOff);
  EXPECT_FALSE(st.ui.callMode->show_picture(kCmdTx, Picture::TxOn)) << "not a CallMode button";

  // Which controls each tab shows.
  const bool shown[4][5] = {{true, false, false, false, true},
                            {false, true, false, false, false},
                            {false, false, true, false, false},
                            {false, false, false, true, false}};
  for (int t = 3; t >= 0; --t) {
    tabs->tab_bar()->setCurrentIndex(t);
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(tabs->pane(static_cast<CallModeTabs::Tab>(p))->isVisible(), shown[t][p]) << t << " " << p;
    EXPECT_EQ(tabs->heard_list()->isVisible(), shown[t][4]) << t;
  }

  st.driver->command(kCmdCallModeOnOff);
  EXPECT_FALSE(st.ui.callMode);
  flush_deletions();
  EXPECT_TRUE(st.client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size() == 1) << "only the display";
}

// Received text is plain text in the colour of its insertion; a pane keeps
// a bounded amount of text.
TEST(CallModeLayout, PanesTakePlainColouredBoundedText) {
  GuiStation st;
  st.driver->command(kCmdCallModeOnOff);
  CallModeLayout& cm = *st.ui.callMode;
  cm.pane_append(Pane::Monitor, rgb(0, 120, 0), "<b>hi</b>");
  cm.pane_append(Pane::Monitor, kKeepColour, " &amp;");
  cm.pane_append(Pane::Monitor, rgb(0, 0, 255), "\xe9!");  // Windows-1252 e acute
  EXPECT_EQ(cm.monitor_text(), QString::fromUtf8("<b>hi</b> &amp;\xc3\xa9!"));
  CallModePane* monitor = cm.tabs()->pane(CallModeTabs::Monitor);
  auto colour_at = [&](int position) {
    QTextCursor c(monitor->document());
    c.setPosition(position + 1);
    return c.charFormat().foreground().color();
  };
  EXPECT_EQ(colour_at(0), QColor(0, 120, 0));
  EXPECT_EQ(colour_at(10), QColor(0, 120, 0)) << "kKeepColour keeps the colour";
  EXPECT_EQ(colour_at(15), QColor(0, 0, 255));

  cm.pane_set_text(Pane::RxFile, "<i>file</i>\nline");
  EXPECT_EQ(cm.tabs()->pane(CallModeTabs::RxFile)->toPlainText(), QStringLiteral("<i>file</i>\nline"));

  const std::string chunk(1000, 'x');
  for (int i = 0; i < 300; ++i) cm.pane_append(Pane::Monitor, kKeepColour, chunk);
  EXPECT_LE(monitor->document()->characterCount(), CallModePane::kMaxCharacters);
  EXPECT_GE(monitor->document()->characterCount(), CallModePane::kKeptAfterTrim);
  EXPECT_TRUE(cm.monitor_text().endsWith(QString::fromStdString(chunk)));
}

// The right-click menu of the tab strip acts on the MonitorPane whichever
// tab shows, and Select All does not pause the station.
TEST(CallModeLayout, TabMenuActsOnTheMonitor) {
  GuiStation st;
  st.driver->command(kCmdCallModeOnOff);
  CallModeTabs* tabs = st.ui.callMode->tabs();
  st.client->show();
  st.ui.callMode->pane_append(Pane::Monitor, kKeepColour, "monitor text");
  st.ui.callMode->pane_set_text(Pane::RxFile, "file text");
  tabs->tab_bar()->setCurrentIndex(CallModeTabs::RxFile);

  CallModePane* rxFile = tabs->pane(CallModeTabs::RxFile);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, {20, 20}, rxFile->viewport()->mapToGlobal(QPoint(20, 20)));
  QCoreApplication::sendEvent(rxFile->viewport(), &menu);
  EXPECT_TRUE(tabs->popup_menu()->isVisible());
  QStringList labels;
  for (QAction* a : tabs->popup_menu()->actions()) labels << a->text();
  EXPECT_EQ(labels, (QStringList{"Copy", "Paste", "Select All"}));
  tabs->popup_menu()->hide();

  rxFile->selectAll();
  tabs->run_popup_command(kCmdSelectAll);
  EXPECT_EQ(st.driver->status().link, LinkState::Receiving);
  QApplication::clipboard()->clear();
  tabs->run_popup_command(kCmdCopy);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("monitor text"));

  auto* mime = new QMimeData;
  mime->setHtml("<b>bold</b>");
  mime->setText("<b>bold</b>");
  QApplication::clipboard()->setMimeData(mime);
  tabs->run_popup_command(kCmdPaste);  // replaces the selection
  EXPECT_EQ(st.ui.callMode->monitor_text(), QStringLiteral("<b>bold</b>"));
  EXPECT_EQ(rxFile->toPlainText(), QStringLiteral("file text"));
}

// Choosing a HeardList entry hands its text to the station, which puts it
// into the TransmitPane; a click on the entry already chosen counts again.
TEST(CallModeLayout, HeardListSelectionByText) {
  GuiStation st;
  st.driver->command(kCmdCallModeOnOff);
  st.client->show();
  // A station heard on the air comes into the list through the requests.
  st.run(1.0);
  // Some text first: the receiver needs a few symbols to lock on.
  st.run(40.0, encode_samples("vvv vvv " + frame_active_sentence("dk7xy", "hello"), 1.0f));
  HeardList* list = st.ui.callMode->tabs()->heard_list();
  ASSERT_EQ(list->count(), 2) << st.ui.text(Pane::Monitor);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("allcall"));
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("dk7xy"));
  EXPECT_EQ(st.driver->transmit_text(), "") << "requests select nothing";

  click_entry(list, 1);
  st.driver->pump();
  EXPECT_EQ(st.driver->transmit_text(), "dk7xy");
  st.driver->transmit_type(" hello");
  click_entry(list, 1);
  st.driver->pump();
  EXPECT_EQ(st.driver->transmit_text(), "dk7xy");
  click_entry(list, 0);
  st.driver->pump();
  EXPECT_EQ(st.driver->transmit_text(), "allcall");
  EXPECT_EQ(st.ui.count(UiRequest::FocusTransmitPane) > 0, true);

  // The station rebuilds the list: nothing is selected by that.
  st.ui.heard_list_clear();
  st.ui.heard_list_add("allcall");
  st.driver->transmit_type(" x");
  EXPECT_EQ(list->count(), 1);
  EXPECT_EQ(st.driver->transmit_text(), "allcall x");
}

long resident_pages() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident;
}

int widgets_under(QWidget* w) { return static_cast<int>(w->findChildren<QObject*>().size()); }

// Switching CallMode on and off a thousand times leaves no object behind and
// the memory flat.
TEST(CallModeLayout, OnAndOffAThousandTimes) {
  GuiStation st;
  auto cycle = [&] {
    st.driver->command(kCmdCallModeOnOff);
    st.ui.callMode->pane_append(Pane::Monitor, kKeepColour, "some text");
    st.ui.callMode->heard_list_add("dl1abc");
    st.driver->command(kCmdCallModeOnOff);
    flush_deletions();
  };
  for (int i = 0; i < 20; ++i) cycle();
  const int objects = widgets_under(st.client.get());
  const auto allWidgets = QApplication::allWidgets().size();
  const long pages = resident_pages();
  for (int i = 0; i < 1000; ++i) cycle();
  EXPECT_EQ(widgets_under(st.client.get()), objects);
  EXPECT_EQ(QApplication::allWidgets().size(), allWidgets);
  const long grownKiB = (resident_pages() - pages) * (::sysconf(_SC_PAGESIZE) / 1024);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers hold freed memory back for their checks, so the resident
  // size says nothing there; the counts above still do.
  (void)grownKiB;
#else
  EXPECT_LT(grownKiB, 4096) << "resident memory grew by " << grownKiB << " KiB";
#endif
}

}  // namespace
}  // namespace quorvel::gui_test
