// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

// The application's style, with a scroll bar thumb that always fits its groove with room to
// move. Styles give the thumb a minimum length (Fusion: 26 pixels) and, where the groove
// between the two arrow buttons is shorter than that, fill the whole groove with it: the bar
// then shows arrows and no place at all. Here the minimum is at most half the groove.
class ScrollThumbStyle final : public QProxyStyle {
  public:
    ScrollThumbStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};
