// A station on virtual time with a simulated sound card, shown in a bare
// client area (825 x 514) by the display widget and, while CallMode is on,
// the CallMode layout. A small StationUi adapter records every request in a
// HeadlessUi and forwards the display ticks and the CallMode requests to
// the widgets, as the main window's adapter does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio/simulated_audio.h"
#include "common/clock.h"
#include "station/driver.h"
#include "station/headless_ui.h"
#include "tools/encode.h"
#include "ui/callmode/callmode_layout.h"
#include "ui/display/display_widget.h"

namespace quorvel::gui_test {

class ForwardingUi final : public StationUi {
 public:
  HeadlessUi record;
  DisplayWidget* display = nullptr;
  QWidget* client = nullptr;
  StationDriver* driver = nullptr;
  std::unique_ptr<CallModeLayout> callMode;

  void pane_append(Pane p, Rgb c, std::string_view t) override {
    record.pane_append(p, c, t);
    if (callMode && CallModeLayout::owns_pane(p)) callMode->pane_append(p, c, t);
  }
  void pane_set_colour(Pane p, Rgb c) override {
    record.pane_set_colour(p, c);
    if (callMode && CallModeLayout::owns_pane(p)) callMode->pane_set_colour(p, c);
  }
  void pane_set_text(Pane p, std::string_view t) override {
    record.pane_set_text(p, t);
    if (callMode && CallModeLayout::owns_pane(p)) callMode->pane_set_text(p, t);
  }
  void transmit_remove_first() override { record.transmit_remove_first(); }
  void transmit_edit(int p, int l, std::string_view t, bool e) override { record.transmit_edit(p, l, t, e); }
  void transmit_set_text(std::string_view t) override { record.transmit_set_text(t); }
  void focus_transmit_pane() override { record.focus_transmit_pane(); }
  void show_picture(int b, Picture p) override {
    record.show_picture(b, p);
    if (callMode) callMode->show_picture(b, p);
  }
  void set_menu_check(int c, bool on) override { record.set_menu_check(c, on); }
  void set_title(std::string_view t) override { record.set_title(t); }
  void message_box(std::string_view c, std::string_view t, MessageIcon i) override { record.message_box(c, t, i); }
  void open_document(std::string_view p) override { record.open_document(p); }
  void open_audio_settings() override { record.open_audio_settings(); }
  void beep(int f, int d) override { record.beep(f, d); }
  void show_alert(int id, std::string_view t) override { record.show_alert(id, t); }
  void set_callmode_layout(bool on) override {
    record.set_callmode_layout(on);
    if (on && !callMode) callMode = std::make_unique<CallModeLayout>(client, *driver);
    if (!on) callMode.reset();
    if (display) display->refresh();
  }
  void heard_list_add(std::string_view e) override {
    record.heard_list_add(e);
    if (callMode) callMode->heard_list_add(e);
  }
  void heard_list_delete(int i) override {
    record.heard_list_delete(i);
    if (callMode) callMode->heard_list_delete(i);
  }
  void heard_list_clear() override {
    record.heard_list_clear();
    if (callMode) callMode->heard_list_clear();
  }
  void mouse_move() override {
    record.mouse_move();
    if (display) display->restore_arrow_cursor();
  }
  void quit(int code) override { record.quit(code); }
  void display_tick() override {
    record.display_tick();
    if (display) display->tick();
  }
};

class GuiStation {
 public:
  GuiStation() {
    char name[] = "/tmp/quorvel-gui-XXXXXX";
    folder = ::mkdtemp(name);
    driver = std::make_unique<StationDriver>(StationPorts{&audio, nullptr, &clock, folder}, ui);
    ui.driver = driver.get();
    client = std::make_unique<QWidget>();
    client->setFixedSize(825, 514);
    ui.client = client.get();
    display = new DisplayWidget(*driver, client.get());
    ui.display = display;
    driver->start();
  }
  ~GuiStation() {
    driver->shutdown();
    ui.callMode.reset();
    ui.display = nullptr;
    client.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    driver.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  // Feeds `seconds` of audio (silence past the end of `signal`) in 64-frame
  // buffers and fires the window timers as virtual time passes.
  void run(double seconds, const std::vector<float>& signal = {}) {
    std::vector<float> buffer(128);
    const auto steps = static_cast<long>(seconds * 12000.0 / 64.0);
    for (long s = 0; s < steps; ++s) {
      for (int i = 0; i < 64; ++i) {
        const std::size_t at = static_cast<std::size_t>(signalAt_++);
        const float v = at < signal.size() ? signal[at] : 0.0f;
        buffer[2 * static_cast<std::size_t>(i)] = v;
        buffer[2 * static_cast<std::size_t>(i) + 1] = v;
        ++fed_;
      }
      audio.run_input(buffer.data(), 64);
      clock.set_ms(fed_ * 1000 / 12000);
      while (driver->fire_next_timer(clock.now_ms())) {
      }
      driver->pump();
    }
  }
  // Starts a new signal at the next run.
  void restart_signal() { signalAt_ = 0; }

  std::filesystem::path folder;
  SimulatedAudioDevice audio;
  VirtualClock clock;
  ForwardingUi ui;
  std::unique_ptr<StationDriver> driver;
  std::unique_ptr<QWidget> client;
  DisplayWidget* display = nullptr;

 private:
  std::int64_t fed_ = 0;       // frames fed: the clock
  std::int64_t signalAt_ = 0;  // position in the signal
};

}  // namespace quorvel::gui_test
