// Two tools, not run by ctest (DISABLED_; run them with
// --gtest_also_run_disabled_tests --gtest_filter=...):
//
// - DisplayTools.DISABLED_Screenshots: both layouts with a live signal on
//   the waterfall, saved as PNG in $QUORVEL_SCREENSHOT_DIR (default: the
//   current folder). Under Xvfb with QUORVEL_GUI_PLATFORM=xcb the pictures
//   come from the X server.
// - DisplayTools.DISABLED_ReceiveAtRealTime: a station fed by a simulated
//   sound card at real time (an audio thread of its own, 64-frame buffers)
//   with the 20 ms waterfall, run by a Qt event loop as the window runs it,
//   for $QUORVEL_LOAD_SECONDS seconds (default 30). Measure it from outside,
//   e.g. with /usr/bin/time.
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "tests/gui/display_fixture.h"

namespace quorvel::gui_test {
namespace {

QString output_folder() {
  const QByteArray dir = qgetenv("QUORVEL_SCREENSHOT_DIR");
  return dir.isEmpty() ? QStringLiteral(".") : QString::fromLocal8Bit(dir);
}

// What the X server (or the offscreen platform) shows of the client area.
void save_screen(QWidget& client, const QString& name) {
  client.show();
  client.raise();
  for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
  QPixmap shot = client.screen()->grabWindow(client.winId());
  if (shot.isNull() || shot.size() != client.size()) shot = client.grab();
  const QString path = output_folder() + "/" + name;
  ASSERT_TRUE(shot.save(path)) << path.toStdString();
  std::printf("saved %s\n", path.toLocal8Bit().constData());
}

std::vector<float> with_noise(std::vector<float> s, float level, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, level);
  for (float& v : s) v += noise(rng);
  return s;
}

TEST(DisplayTools, DISABLED_Screenshots) {
  GuiStation st;
  st.client->setWindowTitle("QUORVEL display");
  const auto signal =
      with_noise(encode_samples(frame_active_sentence("dk7xy", "cq cq de dk7xy dk7xy pse k"), 1.0f), 0.02f, 1);
  st.run(1.0, with_noise(std::vector<float>(12000), 0.02f, 2));
  st.restart_signal();
  st.run(6.0, signal);
  save_screen(*st.client, "display_plain.png");

  st.driver->command(kCmdCallModeOnOff);
  st.restart_signal();
  st.run(8.0, signal);
  st.ui.callMode->pane_append(Pane::Monitor, kKeepColour, "dk7xy:3c cq cq de dk7xy dk7xy pse k\n");
  save_screen(*st.client, "display_callmode.png");
}

TEST(DisplayTools, DISABLED_ReceiveAtRealTime) {
  const double seconds = qEnvironmentVariableIsSet("QUORVEL_LOAD_SECONDS")
                             ? qEnvironmentVariable("QUORVEL_LOAD_SECONDS").toDouble()
                             : 30.0;
  SimulatedAudioDevice audio;
  ForwardingUi ui;
  char name[] = "/tmp/quorvel-load-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(name);
  StationDriver driver(StationPorts{&audio, nullptr, nullptr, folder}, ui);
  ui.driver = &driver;
  QWidget client;
  client.setFixedSize(825, 514);
  ui.client = &client;
  auto* display = new DisplayWidget(driver, &client);
  ui.display = display;
  driver.start();
  driver.command(kCmdWaterfallFast);
  client.show();

  // The window loop: requests when the wake fd is readable, timers when due.
  SystemClock clock;
  QTimer timers;
  timers.setSingleShot(true);
  auto pump = [&] {
    driver.pump();
    if (auto due = driver.next_timer_due_ms())
      timers.start(static_cast<int>(std::max<std::int64_t>(0, *due - clock.now_ms())));
  };
  QObject::connect(&timers, &QTimer::timeout, pump);
  QSocketNotifier wake(driver.wake_fd(), QSocketNotifier::Read);
  QObject::connect(&wake, &QSocketNotifier::activated, pump);
  pump();

  // The audio thread: a transmission repeated, with noise, at real time.
  const auto signal =
      with_noise(encode_samples("the quick brown fox jumps over the lazy dog 0123456789 ", 1.0f), 0.02f, 3);
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    std::vector<float> buffer(128);
    std::size_t at = 0;
    auto next = std::chrono::steady_clock::now();
    while (!stop.load()) {
      for (int i = 0; i < 64; ++i) {
        buffer[2 * static_cast<std::size_t>(i)] = buffer[2 * static_cast<std::size_t>(i) + 1] = signal[at];
        at = (at + 1) % signal.size();
      }
      audio.run_input(buffer.data(), 64);
      next += std::chrono::nanoseconds(5333333);  // 64 frames
      std::this_thread::sleep_until(next);
    }
  });
  QTimer::singleShot(static_cast<int>(seconds * 1000.0), [] { QApplication::quit(); });
  QApplication::exec();
  stop = true;
  feeder.join();
  std::printf("display ticks %llu in %.0f s\n", static_cast<unsigned long long>(display->ticks()), seconds);
  EXPECT_GT(display->ticks(), static_cast<std::uint64_t>(seconds * 40.0));
  driver.shutdown();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

}  // namespace
}  // namespace quorvel::gui_test
