// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a widget shows on the screen now, as opposed to what it would paint if asked: the
// pixels its last paint left in its window's backing store (Qt's offscreen platform keeps
// one image per window). A control that forgot to repaint still shows its old picture here.

#include <QImage>
#include <QRect>

class QWidget;

namespace qt_testing {

// `area` is in the widget's own coordinates; the result is in QImage::Format_RGB32. A widget
// whose window has never been shown gives a null image.
QImage OnScreen(const QWidget& widget, const QRect& area);

// Whether a pixel is ink on a light background: text, a border, an underscore.
bool IsDark(QRgb pixel);

}  // namespace qt_testing
