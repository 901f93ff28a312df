#include "ui/callmode/picture_button.h"

#include <QPainter>

// The pictures and texts are compiled into the window's static library:
// nothing else refers to them, so they are registered by name here.
static void register_window_resources() { Q_INIT_RESOURCE(quorvel); }

namespace quorvel {

void ensure_window_resources() {
  static const bool registered = (register_window_resources(), true);
  (void)registered;
}

QString picture_resource(Picture picture) {
  return QStringLiteral(":/buttons/") + QString::fromLatin1(picture_name(picture)).toLower() + QStringLiteral(".png");
}

CallModePictureButton::CallModePictureButton(StationDriver& driver, int command, Picture picture, QWidget* parent)
    : QAbstractButton(parent), command_(command), picture_(picture) {
  setFocusPolicy(Qt::NoFocus);
  ensure_window_resources();
  set_picture(picture);
  resize(pixmap_.size());
  // The handler moves the focus itself where it belongs.
  connect(this, &QAbstractButton::clicked, this, [&driver, command] { driver.command(command); });
}

void CallModePictureButton::set_picture(Picture picture) {
  picture_ = picture;
  pixmap_ = QPixmap(picture_resource(picture));
  update();
}

void CallModePictureButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, pixmap_);
}

}  // namespace quorvel
