// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Qt window on the simulated device, with Qt's loop as the dispatcher: the rig of the
// window suites, and how they answer the modal dialogs the window brings up.

#include <QApplication>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "app/qt/QtDialogWindow.h"
#include "app/qt/QtDispatcher.h"
#include "device/sim/SimulatedDevice.h"
#include "tests/support/Files.h"
#include "tests/support/LogLines.h"
#include "tests/support/SimRig.h"

namespace qt_testing {

// The simulated device as the window's platform, keeping the hot-plug handler the dialog
// gives it, so that a test can deliver a notification as the platform does (through the
// dispatcher) while the device itself stays where it is.
class NotifyingPlatform final : public HidPlatform {
  public:
    NotifyingPlatform(SimulatedDevice& device, Dispatcher& dispatcher)
        : m_device(device), m_dispatcher(dispatcher) {}

    std::vector<HidInterfaceInfo> Enumerate() override { return m_device.Enumerate(); }
    std::unique_ptr<HidDevice> Open(const std::string& path, HidAccess access,
                                    HidError& error) override {
        return m_device.Open(path, access, error);
    }
    void Watch(HotplugHandler handler) override {
        m_handler = handler;
        m_device.Watch(std::move(handler));
    }
    PollPause& Pause() override { return m_device.Pause(); }

    // Posts the notification to the dialog thread; the dialog's handler takes it there.
    void Notify(HotplugKind kind, const std::string& path);

  private:
    SimulatedDevice& m_device;
    Dispatcher& m_dispatcher;
    HotplugHandler m_handler;
};

// The simulation's own clock by default; the real clock where a test needs an update that
// lasts (each answer a few real milliseconds late), so that the window is served during it.
class QtRig {
  public:
    explicit QtRig(SimScenario scenario = {},
                   SimulatedDevice::Clock clock = SimulatedDevice::Clock::Virtual);

    // Shows the window and runs the loop once: the start-up sequence has run.
    void Show();
    CMyUsbHidTestAppDlg& Dlg() { return window.Dlg(); }
    std::vector<std::string> LogLines() { return testing_support::LogLines(Dlg().LogEntries()); }
    // Writes `image` as an update file in the rig's folder and chooses it, as "Open" does.
    std::string ChooseImage(const std::vector<std::uint8_t>& image,
                            const std::string& name = "UH1_window.led");

    testing_support::TempDir dir;
    QtDispatcher dispatcher;
    SimulatedDevice device;
    NotifyingPlatform platform;
    std::vector<UpdateOutcome> outcomes;
    QtDialogWindow window;
};

// A device that needs no restart before the transfer.
SimScenario InUpdateMode();

// Hands the next modal dialog (a message box, the file dialog) to `answer` once it is up, from
// inside its own event loop. Gives up after a few seconds without one, or when `context` goes
// (a test that may see no modal at all ends its watch with it).
void AnswerNextModal(std::function<void(QWidget*)> answer, QObject* context = qApp,
                     int triesLeft = 500);

// Chooses `path` in the file dialog that "Open" brings up; an empty path cancels it. Keeps
// the dialog's name filter in `filter` when given one.
void ChooseInFileDialog(const QString& path, QString* filter = nullptr);

}  // namespace qt_testing
