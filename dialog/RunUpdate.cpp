// The update procedure: file, device, handshake, then every record with its resends.

#include <memory>

#include "device/LinkState.h"
#include "dialog/MyUsbHidTestAppDlg.h"
#include "engine/UpdateImage.h"

namespace {

// Failed attempts at one record after which the procedure gives up: rejections count toward
// both limits, silences only reach the larger one before a rejection would.
constexpr std::uint8_t kRejectionLimit = 5;
constexpr std::uint8_t kSilenceLimit = 20;

}  // namespace

void CMyUsbHidTestAppDlg::Finish(UpdateOutcome outcome) {
    m_lastOutcome = outcome;
    if (m_outcomeObserver) m_outcomeObserver(outcome);
}

void CMyUsbHidTestAppDlg::RunUpdate() {
    // The window holds user input while a run is under way; a resumed run nests.
    ++m_busy;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_busy};
    // File. These ends leave an open device open.
    if (g_strUpdateFilePath.empty() || g_strUpdateFileName.empty()) {
        ShowMessage("Select the Update file First!", 1, 1);
        return Finish(UpdateOutcome::NoFile);
    }
    // 128 KiB per run; a resumed run nests inside the one that found the device.
    auto image = std::make_unique<UpdateImage>();
    switch (LoadUpdateImage(g_strUpdateFilePath, g_strUpdateFileName, *image)) {
        case LoadOutcome::Loaded:
            break;
        case LoadOutcome::CannotOpen:
            ShowMessage("Select the Update file First!", 1, 1);
            return Finish(UpdateOutcome::NoFile);
        case LoadOutcome::WrongName:
            ShowMessage("Select the fix Update file!", 1, 1);
            return Finish(UpdateOutcome::WrongName);
        case LoadOutcome::TooLarge:
            ShowMessage("Error: The download file is too large!", 1, 1);
            return Finish(UpdateOutcome::TooLarge);
    }
    // An empty image, or one whose reading stopped with byte values still to come, is refused
    // like a bad record: nothing is written and called a success.
    if (JudgeUpdateImage(*image) != ImageVerdict::Good) {
        ShowMessage("Error: The download file is error!", 1, 1);
        return Finish(UpdateOutcome::BadFile);
    }

    // Device. From here on every end closes an open device.
    if (g_bDeviceFound == 0) FindDevice();
    UpdateOutcome outcome = UpdateOutcome::None;
    if (g_bDeviceFound == 0) {
        ShowMessage("Error: Can't find the fit device to update!", 1, 1);
        outcome = UpdateOutcome::NoDevice;
    } else {
        outcome = Handshake();
        if (outcome == UpdateOutcome::None) outcome = Transfer(*image);
    }
    if (g_bDeviceFound == 1) CloseDevice();
    Finish(outcome);
}

UpdateOutcome CMyUsbHidTestAppDlg::Handshake() {
    if (!SendCommand(g_GetVersionCommand, kCommandLength, false)) {
        ShowMessage("Error: The update device has no response!", 1, 1);
        return UpdateOutcome::NoResponse;
    }
    if (g_nBytesReceived > kCommandLength) ShowMessage("Found the TRAVENQUORIDEX Device.", 1, 1);

    if (!SendCommand(g_UpdateCommand, kCommandLength, false)) {
        ShowMessage("Error: The Update Device has no response!", 1, 1);
        return UpdateOutcome::NoResponse;
    }
    // An answer of a single byte carries no reply text: the transfer starts unasked.
    if (g_nBytesReceived <= 1) return UpdateOutcome::None;
    switch (ClassifyUpdateReply(g_InputReport.Snapshot())) {
        case ReplyKind::Reset:
            ShowMessage("Wait for the Update Device to restart...", 1, 1);
            g_bRestartPending = 1;
            return UpdateOutcome::RestartPending;
        case ReplyKind::Update:
            ShowMessage("The Update Device is Open successfully!", 1, 1);
            return UpdateOutcome::None;
        case ReplyKind::Other:
            break;
    }
    ShowMessage("Error: Fail to Open the Update Device!", 1, 1);
    return UpdateOutcome::OpenFailed;
}

void CMyUsbHidTestAppDlg::SendRecord(const UpdateImage& image, std::uint32_t position,
                                     std::uint32_t recordSize) {
    std::uint32_t remaining = recordSize;
    while (remaining > 0) {
        const std::uint32_t block = remaining >= kMaxPayload ? kMaxPayload : remaining;
        const std::uint8_t* start = &image.bytes[position + recordSize - remaining];
        // Answers to blocks before the last are not judged: each command clears the count.
        SendCommand(start, static_cast<std::uint8_t>(block), true);
        remaining -= block;
    }
}

UpdateOutcome CMyUsbHidTestAppDlg::Transfer(const UpdateImage& image) {
    std::uint32_t acknowledged = 0;
    m_progress.SetText("0%");
    m_progress.SetPos(0);
    m_progress.ShowWindow(true);
    ShowMessage("Downloading...", 1, 1);
    if (m_progressObserver) m_progressObserver(0, image.size);

    std::uint32_t position = 0;
    std::uint8_t failures = 0;
    while (position < image.size) {
        const std::uint32_t recordSize = RecordSizeAt(image, position);
        // The text goes in first: the repaint that SetPos may make draws it with the bar.
        const auto percent = static_cast<std::uint16_t>(acknowledged * 100 / image.size);
        m_progress.SetText(NumberToText(percent, 10) + '%');
        m_progress.SetPos(percent);
        SendRecord(image, position, recordSize);

        if (g_nBytesReceived > 0) {
            g_nBytesReceived = 0;
            const std::uint8_t status = g_InputReport.Snapshot()[kStatusOffset];
            if (status == UPDATE_STATUS_RECORD_OK) {
                acknowledged += recordSize;
                if (m_progressObserver) m_progressObserver(acknowledged, image.size);
                failures = 0;
                position += recordSize;
                continue;
            }
            // Counted before the status is looked at: 119 on the fifth failure is a failure.
            if (++failures >= kRejectionLimit) {
                ShowMessage("Error in updating!", 1, 1);
                m_progress.ShowWindow(false);
                return UpdateOutcome::Rejected;
            }
            if (status == UPDATE_STATUS_COMPLETE) {
                m_progress.SetText("100%");
                m_progress.SetPos(100);
                ShowMessage("Update successfully!", 1, 1);
                ShowMessage("The device is restarting, please wait!", 1, 1);
                return UpdateOutcome::Completed;
            }
            if (const char* message = StatusMessage(status)) ShowMessage(message, 1, 1);
        } else if (++failures >= kSilenceLimit) {
            ShowMessage("Error: The update device doesn't respond!", 1, 1);
            m_progress.ShowWindow(false);
            return UpdateOutcome::Unresponsive;
        }
    }
    m_progress.SetText("100%");
    m_progress.SetPos(100);
    ShowMessage("The Target updates successfully!", 1, 1);
    return UpdateOutcome::Succeeded;
}
