// SPDX-License-Identifier: GPL-3.0-or-later
// A whole update through the window on the simulated device, as a user runs it: "Update"
// clicked, the device's restart followed, every record sent, the bar at "100%". Meanwhile the
// window serves only paint: a close request and posted work made during the transfer wait
// until the update has ended.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "device/win32/Win32Text.h"

namespace {

using namespace std::chrono_literals;

// An update file of `records` records of 60 data bytes each, and the bytes it holds.
struct UpdateFile {
    std::filesystem::path path;
    std::vector<std::uint8_t> bytes;
};

UpdateFile MakeUpdateFile(const std::filesystem::path& dir, int records) {
    UpdateFile file;
    file.path = dir / L"UH1_window_test.led";
    std::string text;
    for (int r = 0; r < records; ++r) {
        std::vector<std::uint8_t> record = {0, 62};  // length 62: 60 data bytes
        std::uint16_t sum = 0;
        for (int i = 0; i < 60; ++i) {
            const auto b = static_cast<std::uint8_t>(r * 7 + i * 13);
            record.push_back(b);
            sum = static_cast<std::uint16_t>(sum + b);
        }
        const auto checksum = static_cast<std::uint16_t>(0x10000 - sum);
        record.push_back(static_cast<std::uint8_t>(checksum & 0xFF));
        record.push_back(static_cast<std::uint8_t>(checksum >> 8));
        for (std::uint8_t b : record) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X ", b);
            text += hex;
        }
        text += "\r\n";
        file.bytes.insert(file.bytes.end(), record.begin(), record.end());
    }
    std::FILE* out = _wfopen(file.path.c_str(), L"wb");
    EXPECT_NE(out, nullptr);
    if (out != nullptr) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
    return file;
}

SimScenario QuickRestart() {
    SimScenario scenario;
    scenario.restartMs = 100;
    return scenario;
}

class WindowUpdate : public DialogOnSimulator {
  protected:
    WindowUpdate() : DialogOnSimulator(QuickRestart()) {}
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                (L"tq-window-" + std::to_wstring(GetCurrentProcessId()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        m_window.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::filesystem::path m_dir;
};

TEST_F(WindowUpdate, AWholeUpdateWithItsRestartWhileCloseRequestsWait) {
    const UpdateFile file = MakeUpdateFile(m_dir, 24);
    Win32DialogWindow& window = Window();
    const HWND dialog = window.Handle();
    ASSERT_NE(dialog, nullptr);
    const auto utf8 = file.path.u8string();
    window.Dlg().ChooseUpdateFile(std::string(utf8.begin(), utf8.end()));

    std::vector<UpdateOutcome> outcomes;
    window.Dlg().SetOutcomeObserver([&](UpdateOutcome outcome) { outcomes.push_back(outcome); });
    bool closeRequested = false;
    bool postedRan = false;
    bool postedRanDuringTransfer = false;
    int paintsDuringTransfer = 0;
    const int paintsBefore = window.ProgressBar().PaintCount();
    window.Dlg().SetProgressObserver([&](std::uint32_t accepted, std::uint32_t total) {
        // Inside the resumed run, on the dialog thread: a user closes the window, and work
        // is posted to the loop; neither may cut into the transfer.
        if (!closeRequested && accepted > 0) {
            closeRequested = true;
            PostMessageW(dialog, WM_CLOSE, 0, 0);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_EXIT, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_EXIT)));
            m_dispatcher.Post([&] { postedRan = true; });
        }
        if (postedRan) postedRanDuringTransfer = true;
        if (accepted == total) {
            paintsDuringTransfer = window.ProgressBar().PaintCount() - paintsBefore;
        }
    });

    // The click on "Update"; the dialog's window procedure takes it from the loop.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_UPDATE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_UPDATE)));
    ASSERT_TRUE(m_dispatcher.RunUntil([&] { return !IsWindow(dialog); }, 120s))
        << window.Dlg().LogText();

    const std::string log = window.Dlg().LogText();
    ASSERT_EQ(outcomes.size(), 2u) << log;
    EXPECT_EQ(outcomes[0], UpdateOutcome::RestartPending);
    EXPECT_EQ(outcomes[1], UpdateOutcome::Succeeded);
    EXPECT_NE(log.find("Wait for the Update Device to restart..."), std::string::npos);
    EXPECT_NE(log.find("The Target updates successfully!"), std::string::npos) << log;
    EXPECT_EQ(m_device.AcceptedBytes(), file.bytes);
    EXPECT_EQ(window.ProgressBar().GetText(), "100%");
    EXPECT_EQ(window.ProgressBar().GetPos(), 100);
    EXPECT_GT(paintsDuringTransfer, 0) << "the bar moved on the screen during the transfer";
    EXPECT_TRUE(closeRequested);
    EXPECT_FALSE(postedRanDuringTransfer);
    EXPECT_TRUE(postedRan);
    // The close came after the update: it closed the device the update had left closed.
    EXPECT_EQ(m_device.OpenHandles(), 0u);
}

}  // namespace
