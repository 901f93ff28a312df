#include "ui/picture_button.h"

#include <QContextMenuEvent>
#include <QPainter>

namespace quorvel {

QString button_picture_path(Picture picture) {
  return QStringLiteral(":/buttons/") + QString::fromLatin1(picture_name(picture)).toLower() + QStringLiteral(".png");
}

PictureButton::PictureButton(QWidget* parent, int command, Picture initial)
    : QAbstractButton(parent), command_(command), picture_(initial) {
  setFixedSize(kWidth, kHeight);
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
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
  emit contextMenuWanted(command_, event->globalPos());
  event->accept();
}

}  // namespace quorvel
