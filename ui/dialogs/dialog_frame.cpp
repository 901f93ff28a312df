/*
 * Provides the frame all dialogs share. It picks a font, derives dialog units from its metrics,
 * and sizes the window and places its children in those units. Subclasses supply ok(). Keys are
 * handled in keyPressEvent, and for fields registered with enter_as_ok also in an event filter.
 * showEvent positions the dialog relative to a screen, not to its owner.
 */
#include "ui/dialogs/dialog_frame.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace quorvel::ui {

QFont dialog_font(int pointSize) {
  const QString family = QFontDatabase::hasFamily("Tahoma") ? QStringLiteral("Tahoma") : QStringLiteral("DejaVu Sans");
  QFont font(family);
  font.setPointSize(pointSize);
  return font;
}

DialogUnits dialog_units(const QFont& font) {
  const QFontMetrics metrics(font);
  // The 52 letters' total advance divided by 52 gives the average character width, rounded by
  // adding 26: 312 px gives (312 + 26) / 52 = 6.
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  DialogUnits u;
  // The lower bound of 1 keeps every converted size from collapsing to zero.
  u.baseX = std::max(1, (letters + 26) / 52);
  u.baseY = std::max(1, metrics.height());
  return u;
}

QString control_name(int id) { return QString::number(id); }

FrameDialog::FrameDialog(const QString& caption, int pointSize, int width, int height, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
  const QFont font = dialog_font(pointSize);
  setFont(font);
  units_ = dialog_units(font);
  setWindowTitle(caption);
  // With baseX 6 and baseY 13, 300 x 120 units become (1800 + 2) / 4 = 450 by (1560 + 4) / 8 = 195
  // pixels.
  setFixedSize(units_.x(width), units_.y(height));
  setSizeGripEnabled(false);
}

void FrameDialog::place(QWidget* child, int id, int x, int y, int w, int h) {
  child->setParent(this);
  child->setGeometry(units_.rect(x, y, w, h));
  child->setObjectName(control_name(id));
}

QPushButton* FrameDialog::make_button(const QString& text, int id, int x, int y, int w, int h) {
  auto* button = new QPushButton(text, this);
  // Neither flag set, so QDialog never routes Enter to a button; keyPressEvent decides instead.
  button->setAutoDefault(false);
  button->setDefault(false);
  place(button, id, x, y, w, h);
  return button;
}

void FrameDialog::enter_as_ok(QPlainTextEdit* field) { field->installEventFilter(this); }

void FrameDialog::showEvent(QShowEvent* event) {
  // The dialogs have no owner on the screen: they open at the same place of
  // the screen whatever window asked for them.
  const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  // With no screen at all the offset is taken from (0, 0).
  const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
  move(origin + QPoint(units_.x(150), units_.y(150)));
  QDialog::showEvent(event);
}

void FrameDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // Accepted without calling the base handler, because QDialog's own handling of Esc would
      // reject the dialog.
      event->accept();  // Esc closes nothing
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      // A focused push button gets the click; otherwise Enter becomes ok().
      if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
        button->click();
      else
        ok();
      return;
    default: QDialog::keyPressEvent(event);
  }
}

bool FrameDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Ctrl+Enter types a line break; plain Enter runs ok(). The event is consumed either way, so
      // the field never sees Enter itself.
      if (key->modifiers() & Qt::ControlModifier) {
        if (auto* field = qobject_cast<QPlainTextEdit*>(watched)) field->insertPlainText(QStringLiteral("\n"));
      } else {
        ok();
      }
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace quorvel::ui
