// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/qt/ScreenPixels.h"

#include <QColor>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace qt_testing {

// Reads a widget's pixels from its window's picture on the screen, mapping the area from widget to
// window coordinates and returning them without a repaint; a second helper sorts pixels at half
// lightness, 128.
QImage OnScreen(const QWidget& widget, const QRect& area) {
    const QWidget* window = widget.window();
    QScreen* screen = window->screen();
    if (screen == nullptr || !window->isVisible()) return {};
    const QPoint at = widget.mapTo(window, area.topLeft());
    const QPixmap pixels =
        screen->grabWindow(window->winId(), at.x(), at.y(), area.width(), area.height());
    return pixels.toImage().convertToFormat(QImage::Format_RGB32);
}

bool IsDark(QRgb pixel) {
    return QColor(pixel).lightness() < 128;
}

}  // namespace qt_testing
