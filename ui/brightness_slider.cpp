/*
 * A 0..100 horizontal slider that passes the operator's moves to the driver and turns a right
 * click into a signal carrying the screen position.
 */
#include "ui/brightness_slider.h"

#include <QContextMenuEvent>

#include "station/driver.h"

namespace quorvel {

BrightnessSlider::BrightnessSlider(QWidget* parent, StationDriver& driver)
    : QSlider(Qt::Horizontal, parent), driver_(driver) {
  setRange(0, 100);
  setPageStep(10);
  setSingleStep(1);
  setTickPosition(QSlider::NoTicks);
  setFocusPolicy(Qt::NoFocus);
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(64, 64, 64));
  setPalette(p);
  setAutoFillBackground(true);
  connect(this, &QSlider::valueChanged, this, [this](int v) {
    // True only inside show_value, so a value shown from there is not sent back to the driver.
    if (!showing_) driver_.set_brightness(v);
  });
}

void BrightnessSlider::show_value(int value) {
  showing_ = true;
  setValue(value);
  showing_ = false;
}

void BrightnessSlider::contextMenuEvent(QContextMenuEvent* event) {
  emit contextMenuWanted(event->globalPos());
  event->accept();
}

}  // namespace quorvel
