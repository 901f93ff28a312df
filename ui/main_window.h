// MainWindow: the one fixed-size window. It owns the controls of the normal
// layout at their places (client area 825 x 514 below the menu bar), the
// menus and the CallMode parts while CallMode is on, and routes every
// command, button click and right click: to the driver first, then to the
// window's own part (a dialog, the clipboard, the file chooser) when the
// driver says so. It holds no behaviour of its own; the station's requests
// are carried out on its controls by QtStationUi.
//
// Window thread only.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <memory>

namespace quorvel {

class BrightnessSlider;
class CallModeLayout;
class CommandMenus;
class DisplayWidget;
class PictureButton;
class ReceivePane;
class StationDriver;
class TransmitPane;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 825, kClientHeight = 514;

  explicit MainWindow(StationDriver& driver);
  ~MainWindow() override;

  // ---- controls, for the request adapter and the tests ----
  QWidget* client() const { return client_; }
  ReceivePane* receive_pane() const { return receive_; }
  TransmitPane* transmit_pane() const { return transmit_; }
  PictureButton* button(int command) const;
  BrightnessSlider* slider() const { return slider_; }
  CommandMenus* menus() const { return menus_; }
  // The ground of the client area: the waterfall and the meters.
  DisplayWidget* display() const { return display_; }
  // The CallMode tabs and buttons; null while CallMode is off.
  CallModeLayout* callmode_layout() const { return callmode_.get(); }

  // The CallMode layout on (the narrow TransmitPane, the tabs and the four
  // buttons) or off (the full-width TransmitPane).
  void set_callmode_layout(bool on);

  // A command from a menu, a button, a key or the program: to the driver,
  // then the window's part of it.
  void route(int command);

  // Called instead of closing; the program shuts down in order.
  std::function<void()> onCloseRequested;

  // The file chooser of "File to send"; the tests put one that answers.
  std::function<QString(QWidget* parent)> chooseFileToSend;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void window_part(int command);
  void file_to_send();
  void popup(const QPoint& globalPos);
  void right_click_on_button(int command, const QPoint& globalPos);
  void after_command(int command);

  StationDriver& driver_;
  QWidget* client_ = nullptr;
  DisplayWidget* display_ = nullptr;
  ReceivePane* receive_ = nullptr;
  TransmitPane* transmit_ = nullptr;
  std::map<int, PictureButton*> buttons_;
  BrightnessSlider* slider_ = nullptr;
  CommandMenus* menus_ = nullptr;
  std::unique_ptr<CallModeLayout> callmode_;
};

// The default chooser of "File to send": the desktop's open-file dialog.
QString choose_small_text_file(QWidget* parent);

}  // namespace quorvel
