// SPDX-License-Identifier: GPL-3.0-or-later
// The window during an update: it is served while a command waits for its answer (painting,
// the workers' log lines, wheel turns on the log), while what a user does to it (clicks, keys,
// the close box) and the device's arrivals and removals wait until the update has ended, and
// then take effect in the order they came. The update itself runs as it does without a window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/QtDialogWindow.h"
#include "engine/UpdatePacker.h"
#include "tests/qt/QtRig.h"
#include "tests/support/Files.h"
#include "tests/support/LogLines.h"
#include "tests/support/SimRig.h"
#include "tests/support/UpdateRun.h"

namespace {

using qt_testing::InUpdateMode;
using qt_testing::QtRig;
using testing_support::LinesAfterLast;
using Lines = std::vector<std::string>;

constexpr int kWaitMs = 10000;  // for what follows an update's end; never reached when it works

// Each answer two real milliseconds late: an update of 50 records lasts at least a tenth of a
// second, and the window, which serves itself every few milliseconds while a command waits,
// is served many times during it.
SimScenario SlowInUpdateMode() {
    SimScenario s = InUpdateMode();
    s.answerLatencyMs = 2;
    return s;
}

std::vector<std::uint8_t> FiftyRecords() {
    return PackRecords(testing_support::Firmware(3000), 60);
}

const Lines kWholeUpdate{"Found the TRAVENQUORIDEX Device.",
                         "The Update Device is Open successfully!", "Downloading...",
                         "The Target updates successfully!"};

Lines SinceOpen(QtRig& rig) {
    return LinesAfterLast(rig.LogLines(), "Open Update File: ");
}

// Runs `act` once, when the first transfer starts, followed by a check that runs after
// whatever `act` posted has been delivered: it tells whether that happened while the update
// still ran, that is whether the window was served after `act`. Without that, a test of what
// the window holds back would pass for a window that was never served at all.
//
// The check returns what it found wrong, if anything. A case that has failed there need not
// sit out the rest of the update: a device closed under the procedure leaves it waiting out
// every answer window of twenty attempts, minutes of real time. From then on the waits
// between looks end at once, and the procedure runs to its end without delay.
class DuringTheTransfer {
  public:
    DuringTheTransfer(QtRig& rig, std::function<void()> act,
                      std::function<std::string()> check = {})
        : m_rig(rig), m_pause(rig.platform.Pause()) {
        rig.Dlg().SetPollPause(&m_pause);
        rig.Dlg().SetProgressObserver([this, act = std::move(act), check = std::move(check)](
                                          std::uint32_t accepted, std::uint32_t) {
            if (accepted != 0 || m_acted) return;
            m_acted = true;
            act();
            // Dropped with this object if it never comes.
            QMetaObject::invokeMethod(
                &m_context,
                [this, check] {
                    m_servedDuringTheUpdate = m_rig.Dlg().Busy();
                    const std::string wrong = check ? check() : std::string();
                    if (wrong.empty()) return;
                    ADD_FAILURE() << "while the update still ran: " << wrong;
                    m_pause.giveUp = true;
                },
                Qt::QueuedConnection);
        });
    }
    ~DuringTheTransfer() { m_rig.Dlg().SetPollPause(nullptr); }
    DuringTheTransfer(const DuringTheTransfer&) = delete;
    DuringTheTransfer& operator=(const DuringTheTransfer&) = delete;

    bool ServedDuringTheUpdate() const { return m_servedDuringTheUpdate; }

  private:
    struct GiveUpPause final : PollPause {
        explicit GiveUpPause(PollPause& inner) : inner(inner) {}
        void Pause(AnswerWait& wait) override {
            if (!giveUp) inner.Pause(wait);
        }
        PollPause& inner;
        bool giveUp = false;
    };

    QtRig& m_rig;
    GiveUpPause m_pause;
    QObject m_context;
    bool m_acted = false;
    bool m_servedDuringTheUpdate = false;
};

std::string Joined(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

// What a user's input or a hot-plug event has changed of the window and the update so far;
// empty while nothing has. The window's result starts at -1.
std::string WhatTookEffect(QtRig& rig) {
    std::string seen;
    if (!rig.window.isVisible()) seen += "the window was hidden; ";
    if (rig.window.result() != -1) {
        seen += "the dialog ended with " + std::to_string(rig.window.result()) + "; ";
    }
    if (!rig.Dlg().DeviceOpen()) seen += "the device was closed; ";
    if (!rig.outcomes.empty()) seen += std::to_string(rig.outcomes.size()) + " run(s) ended; ";
    const Lines lines = SinceOpen(rig);
    if (lines.size() > kWholeUpdate.size() ||
        !std::equal(lines.begin(), lines.end(), kWholeUpdate.begin())) {
        seen += "the log went" + Joined(lines);
    }
    return seen;
}

// Input as the window system delivers it: posted to the widget, to be taken by the loop.
void PostClick(QWidget* widget) {
    const QPointF at = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    QCoreApplication::postEvent(
        widget, std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                              Qt::LeftButton, Qt::NoModifier)
                    .release());
    QCoreApplication::postEvent(
        widget, std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, at, global,
                                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier)
                    .release());
}

void PostKey(QWidget* widget, Qt::Key key) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QCoreApplication::postEvent(
            widget, std::make_unique<QKeyEvent>(type, key, Qt::NoModifier).release());
    }
}

struct HeldCase {
    const char* name;
    std::function<void(QtDialogWindow&)> act;
    bool ends;   // the window ends once the update is over
    int result;  // with this result
    int runs;    // runs of the update procedure in all
};

void PrintTo(const HeldCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowDuringAnUpdate : public ::testing::TestWithParam<HeldCase> {};

TEST_P(WindowDuringAnUpdate, UserInputTakesEffectOnlyAfterTheEnd) {
    const HeldCase& c = GetParam();
    QtRig rig(SlowInUpdateMode(), SimulatedDevice::Clock::Real);
    rig.window.setResult(-1);
    rig.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window));
    const auto image = FiftyRecords();
    rig.ChooseImage(image);
    // What the window looked like when the first run ended.
    bool visibleAtTheEnd = false;
    int resultAtTheEnd = 0;  // -1 until something ends the dialog
    Lines linesAtTheEnd;
    std::vector<std::uint8_t> acceptedAtTheEnd;
    rig.Dlg().SetOutcomeObserver([&](UpdateOutcome o) {
        rig.outcomes.push_back(o);
        if (rig.outcomes.size() > 1) return;
        visibleAtTheEnd = rig.window.isVisible();
        resultAtTheEnd = rig.window.result();
        linesAtTheEnd = SinceOpen(rig);
        acceptedAtTheEnd = rig.device.AcceptedBytes();
    });
    DuringTheTransfer during(
        rig, [&] { c.act(rig.window); }, [&] { return WhatTookEffect(rig); });

    EXPECT_EQ(testing_support::RunUpdateToEnd(rig.Dlg(), rig.dispatcher), UpdateOutcome::Succeeded);
    ASSERT_TRUE(during.ServedDuringTheUpdate()) << "the window was not served during the update";
    EXPECT_TRUE(visibleAtTheEnd);
    EXPECT_EQ(resultAtTheEnd, -1) << "the dialog was told to end during the update";
    EXPECT_EQ(linesAtTheEnd, kWholeUpdate);
    EXPECT_EQ(acceptedAtTheEnd, image);

    // Then what was held takes effect.
    if (c.ends) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.window.isVisible(); }, kWaitMs));
        EXPECT_EQ(rig.window.result(), c.result);
        EXPECT_EQ(rig.device.OpenHandles(), 0u);
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return static_cast<int>(rig.outcomes.size()) >= c.runs; }, kWaitMs));
    EXPECT_EQ(rig.outcomes, std::vector<UpdateOutcome>(static_cast<std::size_t>(c.runs),
                                                       UpdateOutcome::Succeeded));
    EXPECT_EQ(rig.window.isVisible(), !c.ends);
}

INSTANTIATE_TEST_SUITE_P(
    Input, WindowDuringAnUpdate,
    ::testing::Values(
        HeldCase{"ClickOnExit", [](QtDialogWindow& w) { PostClick(w.ExitButton()); }, true,
                 QDialog::Rejected, 1},
        // The close box: the window system asks the window to close.
        HeldCase{"CloseRequest",
                 [](QtDialogWindow& w) {
                     QCoreApplication::postEvent(w.windowHandle(),
                                                 std::make_unique<QCloseEvent>().release());
                 },
                 true, QDialog::Rejected, 1},
        HeldCase{"EscOnTheFocusedButton",
                 [](QtDialogWindow& w) { PostKey(w.focusWidget(), Qt::Key_Escape); }, true,
                 QDialog::Rejected, 1},
        // A second click on "Update" starts the update again, once the first has ended.
        HeldCase{"ClickOnUpdate", [](QtDialogWindow& w) { PostClick(w.UpdateButton()); }, false, 0,
                 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A worker thread's line reaches the box while the command it concerns still waits, before the
// procedure's own verdict on that command.
TEST(WindowDuringAnUpdateLog, WorkerLineShowsWhileTheCommandWaits) {
    SimScenario s = InUpdateMode();
    s.writeErrorCode = EIO;  // every write fails; the device is still there
    QtRig rig(s);
    rig.Show();
    rig.ChooseImage(FiftyRecords());
    QTextEdit* box = rig.window.LogBox();
    const QString worker = QStringLiteral("发送失败，错误代码：%1").arg(EIO);
    const QString verdict = QStringLiteral("Error: The update device has no response!");
    // The first search met the same failure: only what comes after counts.
    const qsizetype workerBefore = box->toPlainText().count(worker);
    const qsizetype verdictBefore = box->toPlainText().count(verdict);
    ASSERT_GE(verdictBefore, 1);
    bool seen = false;
    bool seenDuringTheUpdate = false;
    bool seenBeforeTheVerdict = false;
    QObject watch;
    QObject::connect(box, &QTextEdit::textChanged, &watch, [&] {
        const QString text = box->toPlainText();
        if (seen || text.count(worker) == workerBefore) return;
        seen = true;
        seenDuringTheUpdate = rig.Dlg().Busy();
        seenBeforeTheVerdict = text.count(verdict) == verdictBefore;
    });

    EXPECT_EQ(testing_support::RunUpdateToEnd(rig.Dlg(), rig.dispatcher),
              UpdateOutcome::NoResponse);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seenDuringTheUpdate);
    EXPECT_TRUE(seenBeforeTheVerdict);
    EXPECT_EQ(SinceOpen(rig), (Lines{worker.toStdString(), verdict.toStdString()}));
}

// A removal notified while the update runs is handled when it has ended: the update goes on
// with the device it has, and "Device Disconnected." follows its last line.
TEST(WindowDuringAnUpdateHotplug, RemovalNotifiedDuringTheUpdateWaitsForItsEnd) {
    const SimScenario s = SlowInUpdateMode();
    QtRig rig(s, SimulatedDevice::Clock::Real);
    rig.window.setResult(-1);
    rig.Show();
    const auto image = FiftyRecords();
    rig.ChooseImage(image);
    DuringTheTransfer during(
        rig, [&] { rig.platform.Notify(HotplugKind::Removal, s.path); },
        [&] { return WhatTookEffect(rig); });

    EXPECT_EQ(testing_support::RunUpdateToEnd(rig.Dlg(), rig.dispatcher), UpdateOutcome::Succeeded);
    ASSERT_TRUE(during.ServedDuringTheUpdate()) << "the window was not served during the update";
    EXPECT_EQ(SinceOpen(rig), kWholeUpdate);
    EXPECT_EQ(rig.device.AcceptedBytes(), image);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return SinceOpen(rig).size() > kWholeUpdate.size(); }, kWaitMs));
    Lines expected = kWholeUpdate;
    expected.push_back("Device Disconnected.");
    EXPECT_EQ(SinceOpen(rig), expected);
}

// The device pulled out in the middle of the transfer: the window's log is the one the tool
// writes without a window, line for line, the removal last.
TEST(WindowDuringAnUpdateHotplug, UnplugMidTransferLogsAsWithoutAWindow) {
    SimScenario s = InUpdateMode();
    s.unplugAfterBlock = 3;
    const auto image = PackRecords(testing_support::Firmware(180), 60);
    const auto removalLogged = [](const Lines& lines) {
        return !lines.empty() && lines.back() == "Device Disconnected.";
    };
    Lines headless;
    {
        testing_support::SimRig plain(s);
        plain.Start();
        plain.ChooseImage(image);
        ASSERT_EQ(plain.Update(), UpdateOutcome::Unresponsive);
        ASSERT_TRUE(plain.RunUntil([&] { return removalLogged(plain.Lines()); }));
        headless = plain.LinesSinceOpen();
    }
    QtRig rig(s);
    rig.Show();
    rig.ChooseImage(image);
    EXPECT_EQ(testing_support::RunUpdateToEnd(rig.Dlg(), rig.dispatcher),
              UpdateOutcome::Unresponsive);
    ASSERT_TRUE(QTest::qWaitFor([&] { return removalLogged(SinceOpen(rig)); }, kWaitMs));
    EXPECT_EQ(SinceOpen(rig), headless);
}

// Wheel turns are not held: they scroll the log while the update runs.
TEST(WindowDuringAnUpdateLog, WheelTurnScrollsTheLogAtOnce) {
    QtRig rig(SlowInUpdateMode(), SimulatedDevice::Clock::Real);
    rig.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    for (int i = 0; i < 40; ++i) rig.Dlg().ShowMessage("Device Connected.", 1, 1);
    rig.ChooseImage(FiftyRecords());
    QTextEdit* box = rig.window.LogBox();
    QScrollBar* scroll = box->verticalScrollBar();
    int atTheTurn = -1;
    int end = -1;
    DuringTheTransfer during(
        rig,
        [&] {
            QWidget* view = box->viewport();
            const QPointF at = QRectF(view->rect()).center();
            QCoreApplication::postEvent(
                view, std::make_unique<QWheelEvent>(at, view->mapToGlobal(at), QPoint(),
                                                    QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                                                    Qt::NoScrollPhase, false)
                          .release());
        },
        [&] {
            atTheTurn = scroll->value();
            end = scroll->maximum();
            return std::string();
        });

    EXPECT_EQ(testing_support::RunUpdateToEnd(rig.Dlg(), rig.dispatcher), UpdateOutcome::Succeeded);
    ASSERT_TRUE(during.ServedDuringTheUpdate()) << "the window was not served during the update";
    EXPECT_GT(end, 0) << "the log fills more than its box";
    EXPECT_LT(atTheTurn, end) << "the log stayed at its end";
}

}  // namespace
