// SPDX-License-Identifier: GPL-3.0-or-later
// The log box's scroll bar shows where the box stands in a log longer than itself: its thumb
// stands elsewhere at the top, in the middle and at the end, whatever the log's length. Judged
// by the scroll bar's pixels on the screen: a thumb that fills its whole groove looks the same
// wherever the box stands.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <string>

#include "app/qt/QtDialogWindow.h"
#include "tests/qt/QtRig.h"
#include "tests/qt/ScreenPixels.h"

namespace {

using qt_testing::OnScreen;
using qt_testing::QtRig;

struct LengthCase {
    const char* name;
    int lines;
};

void PrintTo(const LengthCase& c, std::ostream* os) {
    *os << c.name;
}

class LogScrollBarThumb : public testing::TestWithParam<LengthCase> {};

TEST_P(LogScrollBarThumb, ShowsWhereTheBoxStands) {
    QtRig rig;
    rig.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    for (int i = 1; i <= GetParam().lines; ++i) {
        rig.Dlg().AppendLog("log line " + std::to_string(i), 1, 1);
    }
    QApplication::processEvents();
    QScrollBar* bar = rig.window.LogBox()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GE(bar->maximum(), 2) << "the log is longer than the box";

    auto seenAt = [&](int value) {
        bar->setValue(value);
        QApplication::processEvents();
        return OnScreen(*bar, bar->rect());
    };
    const QImage top = seenAt(bar->minimum());
    const QImage middle = seenAt((bar->minimum() + bar->maximum()) / 2);
    const QImage end = seenAt(bar->maximum());
    ASSERT_FALSE(top.isNull());
    EXPECT_NE(top, middle) << "the thumb does not move from the top to the middle";
    EXPECT_NE(middle, end) << "the thumb does not move from the middle to the end";
    EXPECT_NE(top, end) << "the thumb does not move from the top to the end";
}

INSTANTIATE_TEST_SUITE_P(Lengths, LogScrollBarThumb,
                         testing::Values(LengthCase{"AFewLinesMoreThanTheBoxShows", 6},
                                         LengthCase{"AnUpdatesLog", 40},
                                         LengthCase{"ALongSession", 600}),
                         [](const testing::TestParamInfo<LengthCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
