// WriteReport's refusals, write failures, the read thread, and the command wait.

#include <gtest/gtest.h>

#include "SimFixture.h"

namespace {

using testing_support::RunEventsUntil;
using testing_support::SimRig;

class CountingPause : public PollPause {
  public:
    explicit CountingPause(PollPause& inner) : m_inner(inner) {}
    void Pause() override {
        ++count;
        m_inner.Pause();
    }
    int count = 0;

  private:
    PollPause& m_inner;
};

TEST(WriteReport, RefusalsAreTestedDeviceThenHandleThenPending) {
    struct Case {
        const char* name;
        bool present;
        bool failWriteOpen;
        QString line;
    };
    for (const Case& c :
         {Case{"no device", false, false, "Device Disconnected."},
          Case{"write open failed", true, true, "无效的写报告句柄，可能是打开设备时失败"},
          Case{"write pending", true, false, "数据正在发送中，暂时不能发送"}}) {
        SimScenario s;
        s.present = c.present;
        s.failWriteOpen = c.failWriteOpen;
        SimRig rig(s);
        rig.Start();
        const qsizetype before = rig.Lines().size();
        g_bWritePending = 1;
        Report report{};
        EXPECT_EQ(rig.dialog->WriteReport(report.data(), 3), 0) << c.name;
        EXPECT_EQ(rig.Lines().mid(before), QStringList{c.line}) << c.name;
        EXPECT_EQ(g_bWritePending.load(), 1) << c.name << ": a refusal leaves the flag alone";
        g_bWritePending = 0;
    }
}

TEST(WriteReport, AcceptedWriteClearsThePendingFlagWhenDone) {
    SimRig rig;
    rig.Start();
    Report report{};
    FrameReport(report, {g_GetVersionCommand, kCommandLength}, false);
    const std::size_t before = rig.device.OutputReports().size();
    EXPECT_EQ(rig.dialog->WriteReport(report.data(), 1), 1);
    report.fill(0xEE);  // the caller may reuse its buffer at once
    EXPECT_TRUE(RunEventsUntil([] { return g_bWritePending == 0; }, 2000));
    const auto sent = rig.device.OutputReports();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back()[1], FRAME_COMMAND) << "all 65 bytes as they were when handed over";
}

TEST(WriteReport, FailedWritesAreLoggedWithThePlatformCode) {
    struct Case {
        int code;
        QString log;  // what follows the lines of the start-up search
    };
    for (const Case& c :
         {Case{5, "发送失败，错误代码：5 (T)\r\n"},
          Case{38, "发送失败，错误代码：38 (T)\r\n该设备不支持WriteFile函数。\r\n"}}) {
        SimScenario s;
        s.writeErrorCode = c.code;
        SimRig rig(s);
        rig.Start();
        QString log = rig.dialog->LogText();
        log.replace(QRegularExpression(" \\(\\d\\d:\\d\\d:\\d\\d\\)"), " (T)");
        EXPECT_EQ(log, "Device Connected. (T)\r\n" + c.log +
                           "Error: The update device has no response! (T)\r\n")
            << c.code;
        EXPECT_EQ(g_bWritePending.load(), 0);
    }
}

TEST(ReadThread, FailedReadOpenIsReportedOncePerWakeUp) {
    SimScenario s;
    s.failReadOpen = true;
    SimRig rig(s);
    rig.Start();
    const QString line = QStringLiteral("无效的读报告句柄，可能是打开设备时失败");
    ASSERT_TRUE(RunEventsUntil([&] { return rig.Lines().count(line) == 1; }, 2000));
    rig.dialog->Transport().SignalRead();
    rig.dialog->Transport().SignalRead();
    ASSERT_TRUE(RunEventsUntil([&] { return rig.Lines().count(line) >= 2; }, 2000));
    rig.dialog->CloseDevice();
    const qsizetype count = rig.Lines().count(line);
    EXPECT_LE(count, 3);
    // With no device open, wake-ups start no read and log nothing.
    for (int i = 0; i < 5; ++i) rig.dialog->Transport().SignalRead();
    rig.dialog->FindDevice();  // a full search gives the thread time to misbehave
    rig.dialog->CloseDevice();
    EXPECT_LE(rig.Lines().count(line), count + 1);
    EXPECT_EQ(rig.Lines().filter("Error: The update device has no response!").size(), 2);
}

TEST(ReadThread, PublishesTheByteCountOfEachAnswer) {
    SimScenario s;
    s.versionAnswerBytes = 40;
    SimRig rig(s);
    rig.Start();
    EXPECT_TRUE(rig.dialog->SendCommand(g_GetVersionCommand, kCommandLength, false));
    EXPECT_EQ(g_nBytesReceived.load(), 40u);
    const Report answer = g_InputReport.Snapshot();
    EXPECT_EQ(answer[kReplyOffset], 0x5A);
}

TEST(SendCommand, WaitsExactly250PausesForAnAnswer) {
    struct Case {
        const char* name;
        bool present;
        int latencyMs;
        bool answered;
        int maxPauses;
    };
    for (const Case& c : {Case{"prompt answer", true, 0, true, 2},
                          Case{"answer due at the last poll", true, 249, true, 249},
                          Case{"answer during the last pause", true, 250, false, 250},
                          Case{"no device", false, 0, false, 250}}) {
        SimScenario s;
        s.present = c.present;
        s.answerLatencyMs = c.latencyMs;
        SimRig rig(s);
        rig.Start();
        CountingPause pause(*rig.device.Pause());
        rig.dialog->SetPollPause(&pause);
        const qsizetype before = rig.Lines().size();
        EXPECT_EQ(rig.dialog->SendCommand(g_GetVersionCommand, kCommandLength, false), c.answered)
            << c.name;
        EXPECT_LE(pause.count, c.maxPauses) << c.name;
        if (!c.answered) {
            EXPECT_EQ(pause.count, 250) << c.name;
        }
        if (!c.present) {
            EXPECT_EQ(rig.Lines().mid(before), QStringList{"Device Disconnected."});
        }
    }
}

}  // namespace
