// SPDX-License-Identifier: GPL-3.0-or-later
// travenquoridex-update-demo.exe: the tool's window on the simulated device, for trying the
// updater without hardware. "Open" starts in the bundled samples; the device answers a few
// milliseconds late and takes a second and a half to restart, so the restart, the resume and
// the progress can be watched. Its options: app/demo/DemoSetup.h.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "app/demo/DemoSetup.h"
#include "app/win32/MyUsbHidTestApp.h"
#include "app/win32/Win32DialogWindow.h"
#include "device/sim/SimulatedDevice.h"
#include "device/win32/Win32Dispatcher.h"
#include "device/win32/Win32Handle.h"
#include "device/win32/Win32Text.h"

namespace {

std::vector<std::string> Arguments() {
    int count = 0;
    const UniqueLocalMemory memory(CommandLineToArgvW(GetCommandLineW(), &count));
    const auto* args = static_cast<const LPWSTR*>(memory.get());
    std::vector<std::string> list;
    for (int i = 1; args != nullptr && i < count; ++i) list.push_back(WideToUtf8(args[i]));
    return list;
}

std::filesystem::path ProgramDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return std::filesystem::path(path).parent_path();
}

// The bundled samples: beside the program when installed, in the source tree when built.
std::string SamplesDirectory() {
    const std::filesystem::path source =
        std::filesystem::path(
            std::u8string(reinterpret_cast<const char8_t*>(build_config::kSourceDir))) /
        "samples";
    for (const auto& candidate : {ProgramDirectory() / "samples", source}) {
        std::error_code error;
        if (std::filesystem::is_directory(candidate, error)) {
            const auto text = candidate.u8string();
            return {text.begin(), text.end()};
        }
    }
    return {};
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::string error;
    std::string warning;
    const std::optional<DemoSetup> setup = ReadDemoArguments(Arguments(), error, warning);
    if (!setup) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 64;
    }
    if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
    Win32Dispatcher dispatcher;
    SimulatedDevice device(setup->scenario, SimulatedDevice::Clock::Real,
                           build_config::kDefaultVendorIdValue,
                           build_config::kDefaultProductIdValue, dispatcher);

    // The record held back has been acknowledged up to here; the next time the waiting update
    // has the window painted, the bar shows the pause's percentage.
    bool pauseReached = false;
    CMyUsbHidTestApp app(device, dispatcher, nullptr, "travenquoridex-update-demo");
    app.SetPrepare([&](Win32DialogWindow& window) {
        window.SetFileDialogDirectory(SamplesDirectory());
        if (!setup->autorun.empty()) {
            // The dialog's own loop runs this once the window is up: the file, then a click.
            dispatcher.PostDelayed(
                std::chrono::milliseconds(300), [&window, file = setup->autorun] {
                    window.Dlg().ChooseUpdateFile(file);
                    const HWND update = GetDlgItem(window.Handle(), IDC_UPDATE);
                    PostMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(IDC_UPDATE, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(update));
                });
        }
        if (const std::optional<DemoPause> pause = setup->pause) {
            window.Dlg().SetProgressObserver(
                [&pauseReached, pause](std::uint32_t accepted, std::uint32_t) {
                    if (accepted == pause->acknowledged) pauseReached = true;
                });
            window.SetServedObserver([&pauseReached, shown = pause->shown] {
                if (!pauseReached) return;
                pauseReached = false;
                std::printf("paused at %d%%\n", shown);
                std::fflush(stdout);
            });
        }
        if (setup->exitWhenDone) {
            window.Dlg().SetOutcomeObserver([&window](UpdateOutcome outcome) {
                if (outcome != UpdateOutcome::RestartPending) window.EndDialog(IDOK);
            });
        }
    });
    return app.InitInstance();
}
