#pragma once

// A dialog wired to a simulated device on the simulation's own clock, plus helpers to make
// update files and read the log back as lines.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "app/MyUsbHidTestAppDlg.h"
#include "device/LinkState.h"
#include "device/sim/SimulatedDevice.h"
#include "engine/UpdatePacker.h"

inline void PrintTo(UpdateOutcome outcome, std::ostream* os) {
    *os << UpdateOutcomeName(outcome);
}

namespace testing_support {

inline std::uint16_t DefaultVid() {
    return build_config::kDefaultVendorIdValue;
}
inline std::uint16_t DefaultPid() {
    return build_config::kDefaultProductIdValue;
}

// Deterministic firmware bytes.
inline std::vector<std::uint8_t> Firmware(std::size_t size, std::uint32_t seed = 7) {
    std::vector<std::uint8_t> out(size);
    for (auto& b : out) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return out;
}

// Processes events until `done` holds or `timeoutMs` of real time passed.
template <typename Pred>
bool RunEventsUntil(Pred done, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The log as lines without their time stamps ("text (12:34:56)" -> "text").
inline QStringList LogLines(const QString& log) {
    static const QRegularExpression stamp(QStringLiteral(" \\(\\d\\d:\\d\\d:\\d\\d\\)$"));
    QStringList lines = log.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QString& l : lines) l.remove(stamp);
    return lines;
}

class SimRig {
  public:
    explicit SimRig(SimScenario scenario = {})
        : device(std::move(scenario), SimulatedDevice::Clock::Virtual, DefaultVid(), DefaultPid()),
          dialog(std::make_unique<CMyUsbHidTestAppDlg>(device)) {
        dialog->SetPollPause(device.Pause());
        dialog->SetMessageBoxHandler(
            [this](const QString& text, QMessageBox::Icon) { messageBoxes << text; });
        dialog->SetOutcomeObserver([this](UpdateOutcome o) { outcomes.push_back(o); });
    }
    ~SimRig() {
        dialog.reset();  // joins the workers before the device goes
    }

    void Start() { dialog->RunStartUpSequence(); }

    // Writes `text` as an update file called `name` and chooses it.
    QString ChooseText(const std::string& text,
                       const QString& name = QStringLiteral("UH1_test.led")) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        f.close();
        dialog->ChooseUpdateFile(path);
        return path;
    }
    std::vector<std::uint8_t> ChooseImage(std::span<const std::uint8_t> image) {
        ChooseText(FormatUpdateText(image));
        return {image.begin(), image.end()};
    }

    // Runs the update and follows restarts until a run ends for good.
    UpdateOutcome Update(int timeoutMs = 20000) {
        const std::size_t before = outcomes.size();
        dialog->RunUpdate();
        RunEventsUntil(
            [&] {
                return outcomes.size() > before && outcomes.back() != UpdateOutcome::RestartPending;
            },
            timeoutMs);
        return outcomes.size() > before ? outcomes.back() : UpdateOutcome::None;
    }

    // Log lines written after the last "Open Update File: " line.
    QStringList LinesSinceOpen() const {
        const QStringList all = LogLines(dialog->LogText());
        qsizetype start = 0;
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all[i].startsWith(QStringLiteral("Open Update File: "))) start = i + 1;
        }
        return all.mid(start);
    }
    QStringList Lines() const { return LogLines(dialog->LogText()); }

    QTemporaryDir dir;
    SimulatedDevice device;
    std::unique_ptr<CMyUsbHidTestAppDlg> dialog;
    std::vector<UpdateOutcome> outcomes;
    QStringList messageBoxes;
};

}  // namespace testing_support
