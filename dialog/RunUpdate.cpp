// SPDX-License-Identifier: GPL-3.0-or-later
// The update procedure: file, device, handshake, then every record with its resends.

#include <memory>

#include "dialog/MyUsbHidTestAppDlg.h"
#include "engine/UpdateImage.h"

namespace {

// Failed attempts at one record after which the procedure gives up: rejections count toward
// both limits, silences only reach the larger one before a rejection would.
constexpr std::uint8_t kRejectionLimit = 5;
constexpr std::uint8_t kSilenceLimit = 20;

}  // namespace

void CMyUsbHidTestAppDlg::Finish(UpdateOutcome outcome) {
    // The lock outlives a run only while the device restarts into its update mode: the run
    // resumes on the device's return, and no other program may write to it in between.
    if (outcome != UpdateOutcome::RestartPending) UnlockDevice();
    m_lastOutcome = outcome;
    if (m_attemptObserver) m_attemptObserver->RunEnded(*this, outcome);
    if (m_outcomeObserver) m_outcomeObserver(outcome);
}

void CMyUsbHidTestAppDlg::RunUpdate() {
    // The window holds user input while a run is under way; a resumed run nests.
    ++m_busy;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_busy};
    if (m_attemptObserver) m_attemptObserver->RunStarting(*this);
    // File. These ends leave an open device open.
    if (m_strUpdateFilePath.empty() || m_strUpdateFileName.empty()) {
        ShowMessage(LogLine::SelectFileFirst);
        return Finish(UpdateOutcome::NoFile);
    }
    // 128 KiB per run; a resumed run nests inside the one that found the device.
    auto image = std::make_unique<UpdateImage>();
    switch (LoadUpdateImage(m_strUpdateFilePath, m_strUpdateFileName, *image)) {
        case LoadOutcome::Loaded:
            break;
        case LoadOutcome::CannotOpen:
            ShowMessage(LogLine::SelectFileFirst);
            return Finish(UpdateOutcome::NoFile);
        case LoadOutcome::WrongName:
            ShowMessage(LogLine::SelectFixFile);
            return Finish(UpdateOutcome::WrongName);
        case LoadOutcome::TooLarge:
            ShowMessage(LogLine::FileTooLarge);
            return Finish(UpdateOutcome::TooLarge);
    }
    // An empty image, or one whose reading stopped with byte values still to come, is refused
    // like a bad record: nothing is written and called a success.
    if (JudgeUpdateImage(*image) != ImageVerdict::Good) {
        ShowMessage(LogLine::FileError);
        return Finish(UpdateOutcome::BadFile);
    }

    // Device. From here on every end closes an open device.
    if (m_transport.DeviceFound() == 0) FindDevice();
    UpdateOutcome outcome = UpdateOutcome::None;
    if (m_transport.DeviceFound() == 0) {
        ShowMessage(LogLine::NoFitDevice);
        outcome = UpdateOutcome::NoDevice;
    } else if (const Locking locking = LockDevice(Refusal::LogAndBox); locking != Locking::Locked) {
        // Another program updates this device, or nothing can keep one from doing so: nothing
        // at all is written to it.
        outcome = locking == Locking::Busy ? UpdateOutcome::Busy : UpdateOutcome::LockFailed;
    } else {
        outcome = Handshake();
        if (outcome == UpdateOutcome::None) outcome = Transfer(*image);
    }
    if (m_transport.DeviceFound() == 1) CloseDevice();
    Finish(outcome);
}

UpdateOutcome CMyUsbHidTestAppDlg::Handshake() {
    const CommandAnswer version = SendCommand(g_GetVersionCommand, kCommandLength, false);
    if (!version) {
        ShowMessage(LogLine::NoResponse);
        return UpdateOutcome::NoResponse;
    }
    if (version.count > kCommandLength) ShowMessage(LogLine::DeviceFound);

    const CommandAnswer reply = SendCommand(g_UpdateCommand, kCommandLength, false);
    if (!reply) {
        ShowMessage(LogLine::NoUpdateResponse);
        return UpdateOutcome::NoResponse;
    }
    // An answer of a single byte carries no reply text: the transfer starts unasked.
    if (reply.count <= 1) return UpdateOutcome::None;
    switch (ClassifyUpdateReply(reply.report)) {
        case ReplyKind::Reset:
            ShowMessage(LogLine::WaitForRestart);
            m_bRestartPending = 1;
            return UpdateOutcome::RestartPending;
        case ReplyKind::Update:
            ShowMessage(LogLine::UpdateDeviceOpen);
            return UpdateOutcome::None;
        case ReplyKind::Other:
            break;
    }
    ShowMessage(LogLine::UpdateDeviceOpenFailed);
    return UpdateOutcome::OpenFailed;
}

CommandAnswer CMyUsbHidTestAppDlg::SendRecord(const UpdateImage& image, std::uint32_t position,
                                              std::uint32_t recordSize) {
    CommandAnswer last;
    std::uint32_t remaining = recordSize;
    while (remaining > 0) {
        const std::uint32_t block = remaining >= kMaxPayload ? kMaxPayload : remaining;
        const std::uint8_t* start = &image.bytes[position + recordSize - remaining];
        // Answers to blocks before the last are not judged: each command clears the count.
        last = SendCommand(start, static_cast<std::uint8_t>(block), true);
        remaining -= block;
    }
    return last;
}

UpdateOutcome CMyUsbHidTestAppDlg::Transfer(const UpdateImage& image) {
    std::uint32_t acknowledged = 0;
    m_progress.SetText("0%");
    m_progress.SetPos(0);
    m_progress.ShowWindow(true);
    ShowMessage(LogLine::Downloading);
    if (m_progressObserver) m_progressObserver(0, image.size);

    std::uint32_t position = 0;
    std::uint8_t failures = 0;
    while (position < image.size) {
        const std::uint32_t recordSize = RecordSizeAt(image, position);
        // The text goes in first: the repaint that SetPos may make draws it with the bar.
        const auto percent = static_cast<std::uint16_t>(acknowledged * 100 / image.size);
        m_progress.SetText(NumberToText(percent, 10) + '%');
        m_progress.SetPos(percent);
        // The status is judged whenever an answer is there, even one that came in the last
        // pause of a command that gave up looking.
        const CommandAnswer answer = SendRecord(image, position, recordSize);
        if (answer.count > 0) {
            const std::uint8_t status = answer.report[kStatusOffset];
            if (status == UPDATE_STATUS_RECORD_OK) {
                acknowledged += recordSize;
                if (m_progressObserver) m_progressObserver(acknowledged, image.size);
                failures = 0;
                position += recordSize;
                continue;
            }
            // Counted before the status is looked at: 119 on the fifth failure is a failure.
            if (++failures >= kRejectionLimit) {
                ShowMessage(LogLine::ErrorInUpdating);
                m_progress.ShowWindow(false);
                return UpdateOutcome::Rejected;
            }
            if (status == UPDATE_STATUS_COMPLETE) {
                m_progress.SetText("100%");
                m_progress.SetPos(100);
                ShowMessage(LogLine::UpdateSuccessfully);
                ShowMessage(LogLine::DeviceRestarting);
                return UpdateOutcome::Completed;
            }
            if (const auto line = StatusLine(status)) ShowMessage(*line);
            ++m_recordsResent;
        } else if (++failures >= kSilenceLimit) {
            ShowMessage(LogLine::DeviceDoesNotRespond);
            m_progress.ShowWindow(false);
            return UpdateOutcome::Unresponsive;
        } else {
            ++m_recordsResent;
        }
    }
    m_progress.SetText("100%");
    m_progress.SetPos(100);
    ShowMessage(LogLine::TargetUpdated);
    return UpdateOutcome::Succeeded;
}
