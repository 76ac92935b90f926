// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap Draw(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 32 by 32 grid; at size 64 the factor is 2, so the 1.5 pen
    // draws 3 pixels wide.
    p.scale(size / 32.0, size / 32.0);
    // Pins.
    p.setPen(QPen(QColor(0x60, 0x68, 0x70), 1.5));
    for (int i = 0; i < 4; ++i) {
        // Gives 9.5, 13.8, 18.1 and 22.4, all within the body's span of 5 to 27.
        const double at = 9.5 + i * 4.3;
        p.drawLine(QPointF(at, 2), QPointF(at, 6));
        p.drawLine(QPointF(at, 26), QPointF(at, 30));
    }
    // Body.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1F, 0x3A, 0x5F));
    p.drawRoundedRect(QRectF(5, 6, 22, 20), 3, 3);
    // Arrow into the chip.
    p.setBrush(QColor(0x4C, 0xC9, 0x6F));
    // Painted last, so it lies over the body.
    QPainterPath arrow;
    arrow.moveTo(14, 9);
    arrow.lineTo(18, 9);
    arrow.lineTo(18, 15);
    arrow.lineTo(22, 15);
    arrow.lineTo(16, 23);
    arrow.lineTo(10, 15);
    arrow.lineTo(14, 15);
    arrow.closeSubpath();
    p.drawPath(arrow);
    return pixmap;
}

}  // namespace

QIcon AppIcon() {
    QIcon icon;
    icon.addPixmap(Draw(32));
    icon.addPixmap(Draw(64));
    return icon;
}
