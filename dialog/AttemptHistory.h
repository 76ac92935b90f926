// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "dialog/AttemptObserver.h"
#include "history/HistoryBook.h"

// What a program says when its history cannot be written (HistoryBook's warning): the update
// goes on, so this is a warning, not an error.
std::string HistoryUnwritableText(const std::string& path, const std::string& reason);

// Keeps a dialog's update attempts in a history: a line when an attempt starts, another when
// it ends. An attempt is what the user asked for once: its runs through the device's restarts
// are one attempt. Dialog thread.
class AttemptHistory final : public AttemptObserver {
  public:
    explicit AttemptHistory(HistoryBook& book);

    // The outcome words and exit status that the program tells for a run whose own outcome
    // says less than it knows (a replayed device stopped by the program, say); nothing where
    // the run's outcome stands.
    using OutcomeOverride = std::function<std::optional<std::pair<std::string, int>>()>;
    void SetOutcomeOverride(OutcomeOverride override) { m_override = std::move(override); }

    void RunStarting(const CMyUsbHidTestAppDlg& dialog) override;
    void RunEnded(const CMyUsbHidTestAppDlg& dialog, UpdateOutcome outcome) override;

    // Whether an attempt has started and not ended (it waits for the device's return).
    bool AttemptOpen() const { return m_open.has_value(); }
    // Ends the open attempt, if any, in the command line's words for it: the program gives up
    // on the device's return ("restart-pending", 72), or is closing.
    void EndOpenAttempt(const CMyUsbHidTestAppDlg& dialog, const std::string& outcome,
                        int exitStatus);
    // An attempt that never reached the procedure (no device appeared in time): both of its
    // lines, for the file the dialog has chosen or `file`.
    void RecordUnrun(const CMyUsbHidTestAppDlg& dialog, const std::string& file,
                     const std::string& outcome, int exitStatus);

  private:
    void Begin(const CMyUsbHidTestAppDlg& dialog, const std::string& file);
    void End(const CMyUsbHidTestAppDlg& dialog, const std::string& outcome, int exitStatus,
             bool deviceKnown);

    HistoryBook& m_book;
    std::optional<HistoryRecord> m_open;
    std::uint32_t m_resentBefore = 0;
    OutcomeOverride m_override;
};
