#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <thread>
#include <vector>

#include "SimFixture.h"

namespace {

using testing_support::SimRig;

TEST(NumberToText, DecimalAndPaddedUpperCaseHex) {
    struct Case {
        int value;
        int radix;
        const char* text;
    };
    for (const Case& c : {Case{0, 16, "0000"}, Case{0x1A, 16, "001A"}, Case{0xABC, 16, "0ABC"},
                          Case{0xBEEF, 16, "BEEF"}, Case{0x12345, 16, "12345"},
                          Case{-1, 16, "FFFFFFFF"}, Case{7, 10, "7"}, Case{100, 10, "100"},
                          Case{-5, 10, "-5"}, Case{-2147483647 - 1, 10, "-2147483648"}}) {
        EXPECT_EQ(CMyUsbHidTestAppDlg::NumberToText(c.value, c.radix), c.text) << c.value;
    }
}

TEST(AppendLog, OnlyAFlagOfExactlyOneSwitchesItsPartOn) {
    struct Case {
        const char* text;
        int withTime;
        int newLine;
        const char* pattern;
    };
    for (const Case& c :
         {Case{"Device Connected.", 1, 1, "^Device Connected\\. \\(\\d\\d:\\d\\d:\\d\\d\\)\r\n$"},
          Case{"a", 2, 2, "^a$"}, Case{"a", 0, 0, "^a$"},
          Case{"", 1, 0, "^ \\(\\d\\d:\\d\\d:\\d\\d\\)$"}, Case{"b", 0, 1, "^b\r\n$"}}) {
        SimRig rig;
        rig.dialog->AppendLog(QString::fromUtf8(c.text), c.withTime, c.newLine);
        EXPECT_TRUE(QRegularExpression(c.pattern).match(rig.dialog->LogText()).hasMatch())
            << c.text << " " << c.withTime << c.newLine << ": "
            << rig.dialog->LogText().toStdString();
    }
}

TEST(AppendLog, EntriesWithoutLineBreakContinueTheLine) {
    SimRig rig;
    rig.dialog->AppendLog("one", 0, 0);
    rig.dialog->AppendLog("two", 0, 1);
    rig.dialog->ShowMessage("该设备", 0, 1);
    EXPECT_EQ(rig.dialog->LogText(), "onetwo\r\n该设备\r\n");
    auto* box = rig.dialog->findChild<QPlainTextEdit*>("log");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->toPlainText(), "onetwo\n该设备\n");
}

TEST(AppendLog, ConcurrentAppendsLoseNothingAndStayWhole) {
    SimRig rig;
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([&rig, t] {
                for (int i = 0; i < kLines; ++i) {
                    rig.dialog->AppendLog(QStringLiteral("worker %1 line %2").arg(t).arg(i), 0, 1);
                }
            });
        }
        for (int i = 0; i < kLines; ++i)
            rig.dialog->AppendLog(QStringLiteral("dialog line %1").arg(i), 0, 1);
    }
    QCoreApplication::processEvents();
    const QStringList lines = testing_support::LogLines(rig.dialog->LogText());
    EXPECT_EQ(lines.size(), (kThreads + 1) * kLines);
    for (int t = 0; t < kThreads; ++t) {
        // Each writer's lines are all there, whole and in its own order.
        const QStringList mine = lines.filter(QStringLiteral("worker %1 ").arg(t));
        ASSERT_EQ(mine.size(), kLines);
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(mine[i], QStringLiteral("worker %1 line %2").arg(t).arg(i));
    }
    auto* box = rig.dialog->findChild<QPlainTextEdit*>("log");
    EXPECT_EQ(box->toPlainText(), QString(rig.dialog->LogText()).replace("\r\n", "\n"));
}

}  // namespace
