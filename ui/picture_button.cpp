#include "ui/picture_button.h"

#include <QContextMenuEvent>
#include <QMetaMethod>
#include <QPainter>

// The pictures and texts are compiled into the window's static library:
// nothing else refers to them, so they are registered by name here.
static void register_window_resources() { Q_INIT_RESOURCE(quorvel); }

namespace quorvel {

void ensure_window_resources() {
  static const bool registered = (register_window_resources(), true);
  (void)registered;
}

QString button_picture_path(Picture picture) {
  return QStringLiteral(":/buttons/") + QString::fromLatin1(picture_name(picture)).toLower() + QStringLiteral(".png");
}

PictureButton::PictureButton(QWidget* parent, int command, Picture initial)
    : QAbstractButton(parent), command_(command), picture_(initial) {
  setFixedSize(kWidth, kHeight);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  ensure_window_resources();
  show_picture(initial);
  connect(this, &QAbstractButton::clicked, this, [this] { emit commandClicked(command_); });
}

void PictureButton::show_picture(Picture picture) {
  picture_ = picture;
  pixmap_ = QPixmap(button_picture_path(picture));
  setAccessibleName(QString::fromLatin1(picture_name(picture)));
  update();
}

void PictureButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (pixmap_.isNull())
    p.fillRect(rect(), QColor(64, 64, 64));
  else
    p.drawPixmap(0, 0, pixmap_);
}

void PictureButton::contextMenuEvent(QContextMenuEvent* event) {
  if (!isSignalConnected(QMetaMethod::fromSignal(&PictureButton::contextMenuWanted))) {
    event->ignore();  // the widget below shows its menu
    return;
  }
  emit contextMenuWanted(command_, event->globalPos());
  event->accept();
}

}  // namespace quorvel
