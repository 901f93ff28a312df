// PictureButton: a 58 x 24 picture that reports clicks as its command. It
// shows one of the button pictures of the resources (":/buttons/...png",
// named after the picture in lower case) and never takes the keyboard focus,
// which stays in the TransmitPane. A right click is handed to whoever listens
// to contextMenuWanted, or else to the widget below. The main window's
// buttons and the four of the CallMode layout are all of this kind.
//
// Window thread only.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

#include "common/ui_types.h"

namespace quorvel {

class PictureButton : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kWidth = 58, kHeight = 24;

  PictureButton(QWidget* parent, int command, Picture initial);

  int command() const { return command_; }
  Picture picture() const { return picture_; }
  void show_picture(Picture picture);
  // Whether the picture could be loaded.
  bool has_pixmap() const { return !pixmap_.isNull(); }

  QSize sizeHint() const override { return {kWidth, kHeight}; }

 signals:
  void commandClicked(int command);
  void contextMenuWanted(int command, const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  int command_;
  Picture picture_;
  QPixmap pixmap_;
};

// ":/buttons/img_bitmap_tx_off.png" ...
QString button_picture_path(Picture picture);

// Registers the window's resource file (pictures, the Syntax and Rules
// texts) once; the library's static archive would otherwise leave it out.
void ensure_window_resources();

}  // namespace quorvel
