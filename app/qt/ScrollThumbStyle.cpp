// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/ScrollThumbStyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <algorithm>

// A fresh instance of the style the application uses (the proxy owns its base), not the
// desktop's default, so that the scroll bar looks like every other control.
ScrollThumbStyle::ScrollThumbStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

int ScrollThumbStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                  const QWidget* widget) const {
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (metric != PM_ScrollBarSliderMin || bar == nullptr) return base;
    const int length = bar->orientation == Qt::Horizontal ? bar->rect.width() : bar->rect.height();
    const int groove = length - 2 * QProxyStyle::pixelMetric(PM_ScrollBarExtent, option, widget);
    return std::clamp(groove / 2, 1, std::max(base, 1));
}
