// A picture button of the CallMode layout: 58 x 24, shows one of its
// pictures (`:/buttons/img_bitmap_*.png`), and a click is the command with
// the button's identifier, carried out by the station.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

#include "station/driver.h"
#include "station/ui_types.h"

namespace quorvel {

// Registers the window's resource file (pictures, the Syntax and Rules
// texts) once; the library's static archive would otherwise leave it out.
void ensure_window_resources();

// The resource path of a picture, e.g. ":/buttons/img_bitmap_selcal_on.png".
QString picture_resource(Picture picture);

class CallModePictureButton : public QAbstractButton {
  Q_OBJECT

 public:
  CallModePictureButton(StationDriver& driver, int command, Picture picture, QWidget* parent);

  int command() const { return command_; }
  Picture picture() const { return picture_; }
  void set_picture(Picture picture);
  QSize sizeHint() const override { return pixmap_.size(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int command_;
  Picture picture_;
  QPixmap pixmap_;
};

}  // namespace quorvel
