// The frame every dialog of the program shares: a small-caption tool window
// with a close box, fixed size, topmost, placed at (150,150) dialog units
// from the screen's top-left corner. Geometry is in dialog units of the
// dialog's font: a horizontal unit is a quarter of the average character
// width, a vertical unit an eighth of the character height.
//
// Keys: Enter acts as "OK" (a focused push button takes it instead), also in
// the multi-line text fields, where Ctrl+Enter types a line break; Esc does
// nothing (only "Cancel" and the close box close without "OK"). No button is
// drawn as the default one.
#pragma once

#include <QDialog>
#include <QFont>
#include <QRect>

class QPlainTextEdit;
class QPushButton;

namespace quorvel::ui {

// "Tahoma" where installed, else its metric stand-in "DejaVu Sans".
QFont dialog_font(int pointSize);

// Dialog units of a font, converted to pixels as the dialog manager of the
// original platform does it.
struct DialogUnits {
  int baseX = 6;   // average character width in pixels
  int baseY = 13;  // character height in pixels
  int x(int du) const { return (du * baseX + 2) / 4; }
  int y(int du) const { return (du * baseY + 4) / 8; }
  QRect rect(int x, int y, int w, int h) const { return {this->x(x), this->y(y), this->x(w), this->y(h)}; }
};
DialogUnits dialog_units(const QFont& font);

class FrameDialog : public QDialog {
  Q_OBJECT
 public:
  // A dialog of `width` x `height` dialog units in the font of `pointSize`.
  FrameDialog(const QString& caption, int pointSize, int width, int height, QWidget* parent);

  const DialogUnits& units() const { return units_; }
  // Puts a child at a rectangle in dialog units and names it after its id.
  void place(QWidget* child, int id, int x, int y, int w, int h);
  // A push button that is never drawn as the default one.
  QPushButton* make_button(const QString& text, int id, int x, int y, int w, int h);
  // Enter in this multi-line field acts as "OK"; Ctrl+Enter types a line break.
  void enter_as_ok(QPlainTextEdit* field);

 protected:
  // What Enter does when no push button has the focus: "OK".
  virtual void ok() = 0;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  DialogUnits units_;
};

// The text of a widget id, as the controls are named ("4050", "1", "332").
QString control_name(int id);

}  // namespace quorvel::ui
