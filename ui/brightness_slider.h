// BrightnessSlider: the waterfall brightness, 0..100, page step 10, no tick
// marks. Each move goes to the driver; the slider takes no keyboard focus.
//
// Window thread only.
#pragma once

#include <QSlider>

namespace quorvel {

class StationDriver;

class BrightnessSlider : public QSlider {
  Q_OBJECT
 public:
  BrightnessSlider(QWidget* parent, StationDriver& driver);
  // Shows `value` (clamped to the range) without reporting it.
  void show_value(int value);

 signals:
  void contextMenuWanted(const QPoint& globalPos);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  StationDriver& driver_;
  bool showing_ = false;
};

}  // namespace quorvel
