/*
 * Fonts, control names and button pictures for the editor windows. The font and naming helpers
 * pass straight to the platform's windowFont and named, while symbolIcon paints its own picture.
 */
#include "editors/editor_look.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "platform/window_caption.h"

namespace pelorin {

QFont tahomaFont(int pixelSize, bool bold) { return windowFont(FontFace::Tahoma, pixelSize, bold); }

QFont arialFont(int pixelSize, bool bold, bool narrow) {
  return windowFont(narrow ? FontFace::ArialNarrow : FontFace::Arial, pixelSize, bold);
}

void nameControl(QWidget* w, const QString& objectName, const QString& caption) {
  named(w, objectName, caption);
}

QIcon symbolIcon(const QString& symbol, QColor colour, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(colour.darker(140));
  p.setBrush(colour);
  // A 2-pixel margin on each side and corners a sixth of the size: at 48 pixels the square spans
  // 44 pixels with 8-pixel radii.
  p.drawRoundedRect(QRectF(2, 2, size - 4, size - 4), size / 6.0, size / 6.0);
  p.setPen(Qt::white);
  p.setFont(tahomaFont(size / 2, true));
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, symbol);
  return QIcon(pm);
}

}  // namespace pelorin
