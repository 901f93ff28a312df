#include "ui/display/display_widget.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace quorvel {

DisplayWidget::DisplayWidget(StationDriver& driver, QWidget* parent)
    : QWidget(parent),
      driver_(driver),
      image_(reinterpret_cast<const uchar*>(model_.pixels()), display::kFrameWidth, display::kFrameHeight,
             display::kFrameWidth * 4, QImage::Format_RGB32) {
  setGeometry(0, 0, display::kFrameWidth, display::kFrameHeight);
  setFixedSize(display::kFrameWidth, display::kFrameHeight);
  // Every pixel is ours: Qt need not clear anything before a paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  setCursor(Qt::ArrowCursor);
  setFocusPolicy(Qt::NoFocus);
  // The first frame: everything drawn once, without a waterfall row.
  refresh();
}

void DisplayWidget::take_snapshot() {
  driver_.snapshot(snapshot_);
  std::copy(snapshot_.smoothedSpectrum.begin(), snapshot_.smoothedSpectrum.end(), input_.smoothedSpectrum.begin());
  std::copy(snapshot_.peakMarks.begin(), snapshot_.peakMarks.end(), input_.peakMarks.begin());
  input_.signalLevel = snapshot_.signalLevel;
  input_.squelchLevel = snapshot_.squelchLevel;
  input_.speedEstimate = snapshot_.speedEstimate;
  input_.waterfallBrightness = snapshot_.waterfallBrightness;
  input_.blueWaterfall = snapshot_.blueWaterfall;
  input_.symbolMarker = snapshot_.symbolMarker;
  input_.callModeOn = snapshot_.callModeOn;
}

void DisplayWidget::update_changed() {
  for (const display::Rect& r : model_.changed_regions())
    if (r.right > r.left && r.bottom > r.top) update(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

void DisplayWidget::tick() {
  take_snapshot();
  const int confined = model_.on_display_timer(input_);
  if (confined != snapshot_.signalLevel) driver_.set_signal_level(confined);
  ++ticks_;
  update_changed();
}

void DisplayWidget::refresh() {
  take_snapshot();
  const int confined = model_.redraw(input_);
  if (confined != snapshot_.signalLevel) driver_.set_signal_level(confined);
  update_changed();
}

void DisplayWidget::restore_arrow_cursor() {
  // The panes keep their own text cursors; only the ground shows the arrow.
  setCursor(Qt::ArrowCursor);
}

void DisplayWidget::paintEvent(QPaintEvent* event) {
  // One copy of the model's image; the rows were added on the tick.
  const QRect r = event->rect();
  QPainter painter(this);
  painter.drawImage(r.topLeft(), image_, r);
}

void DisplayWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint p = event->position().toPoint();
    if (const auto level = display::squelch_from_press(p.x(), p.y())) {
      driver_.set_squelch_level(*level);
      // The squelch line moves at once, even while the timer stands still.
      refresh();
    }
  }
  QWidget::mousePressEvent(event);
}

void DisplayWidget::mouseMoveEvent(QMouseEvent* event) {
  restore_arrow_cursor();
  event->accept();
}

}  // namespace quorvel
