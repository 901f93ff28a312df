// The window's background: the waterfall, the frequency scale, the meters
// and their labels, copied from the display model's image. It covers the
// whole client area (825 x 514); the panes, buttons and slider are placed
// over it by the main window.
//
// On every DisplayTimer tick (tick(), forwarded by the window's adapter from
// StationUi::display_tick) it takes ONE snapshot from the driver, lets the
// model add its two rows and meters, writes the confined SignalLevel back and
// asks Qt to repaint only what changed. paintEvent only copies pixels.
// Everything runs on the window thread; the receiver is never waited for.
#pragma once

#include <QImage>
#include <QWidget>

#include "display/display_model.h"
#include "station/driver.h"

namespace quorvel {

class DisplayWidget : public QWidget {
  Q_OBJECT

 public:
  DisplayWidget(StationDriver& driver, QWidget* parent = nullptr);

  // A DisplayTimer tick: two rows from one snapshot.
  void tick();
  // Draws the frame again from the current snapshot without adding a row:
  // after a change of layout or settings while the timer stands still
  // (transmitting, paused).
  void refresh();
  // The StationUi mouse_move request: the arrow cursor comes back.
  void restore_arrow_cursor();

  // The model's pixels as an image (shares the model's memory).
  const QImage& frame() const { return image_; }
  std::uint64_t ticks() const { return ticks_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void take_snapshot();
  void update_changed();

  StationDriver& driver_;
  display::DisplayModel model_;
  QImage image_;
  DisplaySnapshot snapshot_;
  display::DisplayInput input_;
  std::uint64_t ticks_ = 0;
};

}  // namespace quorvel
