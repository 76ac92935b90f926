// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog/AttemptHistory.h"

#include <memory>

#include "dialog/MyUsbHidTestAppDlg.h"
#include "engine/UpdateFingerprint.h"
#include "engine/UpdateImage.h"
#include "history/AttemptId.h"
#include "history/HistoryPlace.h"
#include "history/UtcTime.h"

// Turns the dialog's run notifications into history records, each attempt written through the book
// once at its start and once at its end. RunStarting goes to Begin, which fills a record, writes
// it and keeps it in m_open. RunEnded either counts a restart and leaves the record open, or hands
// it to End, which completes the same record, writes it again and clears m_open. A filled m_open
// is what tells a resumed run from a new attempt.
std::string HistoryUnwritableText(const std::string& path, const std::string& reason) {
    return "cannot write the history " + path + ": " + reason + "; the update goes on without it";
}

namespace {

std::string Now() {
    return UtcStamp(std::chrono::system_clock::now());
}

// The outcomes that end a run before any device was matched.
bool DeviceUnknown(UpdateOutcome outcome) {
    // An outcome not listed here counts as one with a known device, so a new outcome that ends a
    // run earlier must be added.
    switch (outcome) {
        case UpdateOutcome::NoFile:
        case UpdateOutcome::WrongName:
        case UpdateOutcome::BadFile:
        case UpdateOutcome::TooLarge:
        case UpdateOutcome::NoDevice:
            return true;
        default:
            return false;
    }
}

void NoteDevice(const CMyUsbHidTestAppDlg& dialog, HistoryRecord& record) {
    record.device = dialog.DevicePath();
    record.vid = static_cast<std::uint16_t>(dialog.VendorId());
    record.pid = static_cast<std::uint16_t>(dialog.ProductId());
    record.release = static_cast<std::uint16_t>(dialog.VersionNumber());
    record.serial = dialog.DeviceSerial();
}

// The file's fingerprints and counts, as the procedure will read it.
void NoteFile(const std::string& path, HistoryRecord& record) {
    record.file = path;
    // An empty path is still recorded, but the fingerprints and counts stay unset.
    if (path.empty()) return;
    const std::string stored = FileSha256(path);
    if (!stored.empty()) record.fileSha256 = stored;
    const auto image = std::make_unique<UpdateImage>();
    // The name test is the procedure's business; the image is what the device would get.
    if (LoadUpdateImage(path, "UH1", *image) != LoadOutcome::Loaded) return;
    // Reached only for an image that loaded; otherwise the record keeps just the path and the
    // stored file's hash.
    record.imageSha256 = ImageSha256(*image);
    record.bytes = image->size;
    record.records = VerifyUpdateImageDetailed(*image).records;
}

}  // namespace

AttemptHistory::AttemptHistory(HistoryBook& book) : m_book(book) {}

void AttemptHistory::Begin(const CMyUsbHidTestAppDlg& dialog, const std::string& file) {
    HistoryRecord record;
    record.id = NewAttemptId();
    record.start = Now();
    record.host = HostName();
    record.user = UserName();
    record.process = ProcessId();
    record.tool = m_book.Tool();
    if (dialog.DeviceOpen()) NoteDevice(dialog, record);
    NoteFile(file, record);
    // The baseline End subtracts: a counter at 7 here and 9 at the end records 2 resent.
    m_resentBefore = dialog.RecordsResent();
    m_book.Write(record);
    // The move comes last, since it empties the local record that Write has just read.
    m_open = std::move(record);
}

void AttemptHistory::End(const CMyUsbHidTestAppDlg& dialog, const std::string& outcome,
                         int exitStatus, bool deviceKnown) {
    // Needs an open attempt: m_open is not tested here, so each caller makes sure of it. The
    // reference dies with the reset below.
    HistoryRecord& record = *m_open;
    // When the device is not known, whatever Begin or a restart noted stays in the record.
    if (deviceKnown) NoteDevice(dialog, record);
    record.end = Now();
    record.outcome = outcome;
    record.exit = exitStatus;
    record.resent = dialog.RecordsResent() - m_resentBefore;
    const std::string last = dialog.LastLogText();
    if (!last.empty()) record.lastLine = last;
    m_book.Write(record);
    m_open.reset();
}

void AttemptHistory::RunStarting(const CMyUsbHidTestAppDlg& dialog) {
    // A run that resumes after the device's restart goes on with the attempt that asked for it.
    if (m_open) return;
    Begin(dialog, dialog.UpdateFilePath());
}

void AttemptHistory::RunEnded(const CMyUsbHidTestAppDlg& dialog, UpdateOutcome outcome) {
    if (!m_open) return;
    if (outcome == UpdateOutcome::RestartPending) {
        // Nothing is written at a restart; the count reaches the book with the end line.
        ++m_open->restarts;
        if (!m_open->device) NoteDevice(dialog, *m_open);
        return;
    }
    // A resumed run that ends in NoDevice still counts as known, because the device was noted
    // before the restart.
    const bool deviceKnown = !DeviceUnknown(outcome) || m_open->device.has_value();
    if (m_override) {
        if (const auto told = m_override()) {
            End(dialog, told->first, told->second, deviceKnown);
            return;
        }
    }
    End(dialog, UpdateOutcomeName(outcome), UpdateOutcomeExitStatus(outcome), deviceKnown);
}

void AttemptHistory::EndOpenAttempt(const CMyUsbHidTestAppDlg& dialog, const std::string& outcome,
                                    int exitStatus) {
    if (m_open) End(dialog, outcome, exitStatus, false);
}

void AttemptHistory::RecordUnrun(const CMyUsbHidTestAppDlg& dialog, const std::string& file,
                                 const std::string& outcome, int exitStatus) {
    // Begin would replace the open record, which would then never get its end line.
    if (m_open) return;
    Begin(dialog, dialog.UpdateFilePath().empty() ? file : dialog.UpdateFilePath());
    End(dialog, outcome, exitStatus, false);
}
