// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/DeviceLock.h"
#include "device/Dispatcher.h"
#include "device/HidPlatform.h"
#include "device/PollPause.h"
#include "device/ReportTransport.h"
#include "dialog/AttemptObserver.h"
#include "dialog/DialogWindow.h"
#include "dialog/LogEntry.h"
#include "dialog/LogTexts.h"
#include "dialog/ProgressControl.h"
#include "engine/UpdateImage.h"
#include "engine/UpdateOutcome.h"

// The main dialog: the tool's logic as member functions, free of any window system. What
// needs the real window goes through DialogWindow; the window forwards its buttons, its first
// show, its close box and its keys to the handlers below. Painting, the icon and the system
// menu belong to the windows themselves.
//
// The files of this class are named for what they hold: the start-up sequence and the
// buttons (MyUsbHidTestAppDlg.cpp), the update procedure (RunUpdate.cpp), one command and its
// wait (SendCommand.cpp), discovery and hot-plug (Discovery.cpp), the device lock that keeps
// other programs out of an update (DeviceLocking.cpp), handing a report to the transport
// (WriteReport.cpp) and the log (MessageLog.cpp).
//
// Each dialog drives one device through a link of its own (its transport, with its two
// worker threads), so one process may hold several, each on its own dialog thread. The
// dialog owns the device's identity, its path, the restart flag and the chosen file; the
// transport owns what the workers share. It stops and joins its workers when it goes away.
// Everything but AppendLog and ShowMessage runs on the dialog thread.
class CMyUsbHidTestAppDlg {
  public:
    // `platform`, `dispatcher` and `window` must outlive the dialog.
    CMyUsbHidTestAppDlg(HidPlatform& platform, Dispatcher& dispatcher, DialogWindow& window);
    ~CMyUsbHidTestAppDlg();

    CMyUsbHidTestAppDlg(const CMyUsbHidTestAppDlg&) = delete;
    CMyUsbHidTestAppDlg& operator=(const CMyUsbHidTestAppDlg&) = delete;

    // --- For the command line, the tests and the demo -----------------------------------
    // Replaces the platform's pause between two looks for an answer (not owned; null: the
    // platform's own).
    void SetPollPause(PollPause* pause);
    // Sees every log entry as it is appended, on the appending thread, in log order. It is
    // called under the log's lock, which keeps entries from several threads in one order: it
    // must not log, and should not block.
    using LogObserver = std::function<void(const LogEntry& entry)>;
    void SetLogObserver(LogObserver observer);
    // Sees the end of every run of the update procedure, nested runs included.
    using OutcomeObserver = std::function<void(UpdateOutcome)>;
    void SetOutcomeObserver(OutcomeObserver observer);
    // The vendor and product ID texts the start-up sequence puts in the hidden fields
    // (default: the built-in pair).
    void SetDefaultIdentity(const std::string& vendorId, const std::string& productId);
    // Narrows the search to the interface at `path` and/or the device with the serial number
    // `serial` (empty: any), for a program that serves one of several devices. Without it
    // the first interface with the vendor and product ID is the device, as in the window.
    void SetTargetChoice(std::string path, std::string serial);
    // Sees the bytes the device has accepted, out of the image's size, at the start of the
    // transfer and after every accepted record.
    using ProgressObserver = std::function<void(std::uint32_t accepted, std::uint32_t total)>;
    void SetProgressObserver(ProgressObserver observer);
    // Sees why opening the device for reading or writing failed (the log only says, later,
    // that the handle is invalid): no permission, gone, ... with the platform's own words.
    using OpenFailureObserver =
        std::function<void(const std::string& path, HidAccess access, const HidError& error)>;
    void SetOpenFailureObserver(OpenFailureObserver observer);
    // Sees every run begin and end (not owned; null: none), for a record of the attempts.
    void SetAttemptObserver(AttemptObserver* observer) { m_attemptObserver = observer; }

    // --- Start-up and buttons ------------------------------------------------------------
    // The start-up sequence: identity fields, progress bar, transport, hot-plug, first
    // search. The window calls it on its first show; a program without a window calls it
    // once itself. Later calls do nothing.
    void OnShowWindow();
    // Stores `path` as the chosen update file and logs it (what "Open" does after its dialog).
    void ChooseUpdateFile(const std::string& path);
    void OnOpen();
    void OnExit();    // closes the device, ends the dialog
    void OnClose();   // the close box: closes the device, ends the dialog as Cancel
    void OnOK();      // Enter where no push button has the focus: ends, device left open
    void OnCancel();  // Esc: ends, device left open

    // --- Update procedure and commands ---------------------------------------------------
    void RunUpdate();
    // Frames the payload, writes it, and looks for the answer 250 times; logs nothing.
    CommandAnswer SendCommand(const std::uint8_t* payload, std::uint8_t length, bool isData);

    // --- Device link ---------------------------------------------------------------------
    void FindDevice();
    void CloseDevice();
    void ReadIdentityFields();
    int ParseHexField(int controlId, LogLine warning, std::uint32_t* target);
    bool OnDeviceChange(HotplugKind kind, const std::string& path);
    int WriteReport(const Report& report);

    // --- Message log ---------------------------------------------------------------------
    // Any thread. Appends `text`, then " (HH:MM:SS)" when withTime is 1, then "\r\n" when
    // newLine is 1; the log box catches up on the dialog thread.
    void AppendLog(std::string text, int withTime, int newLine);
    void ShowMessage(const char* text, int withTime, int newLine);
    void ShowMessage(LogLine line) { ShowMessage(TextOf(line), 1, 1); }
    static std::string NumberToText(int value, int radix);
    // The text of the log's last entry, without its time stamp and line end.
    std::string LastLogText() const;
    // A copy of the whole log, as the box shows it.
    std::string LogText() const;
    // The log's entries, in order.
    std::vector<LogEntry> LogEntries() const;

    // --- State, for the programs and tests that drive the dialog --------------------------
    // True while a matched device is open.
    bool DeviceOpen() const { return m_transport.DeviceFound() == 1; }
    // The interface path of the last interface the search looked at: the device's after a
    // match.
    const std::string& DevicePath() const { return m_strDevicePath; }
    // The serial number of the interface the last search matched; empty when it has none.
    const std::string& DeviceSerial() const { return m_deviceSerial; }
    // True from the device's reset reply until it is found again.
    bool RestartPending() const { return m_bRestartPending == 1; }
    // How many times a record has been sent again after a failed attempt, over every update
    // this dialog has run.
    std::uint32_t RecordsResent() const { return m_recordsResent; }
    // The identity read from the fields by the last search.
    std::uint32_t VendorId() const { return m_nVendorId; }
    std::uint32_t ProductId() const { return m_nProductId; }
    std::uint32_t VersionNumber() const { return m_nVersionNumber; }
    // The chosen file, UTF-8; empty until "Open" succeeds.
    const std::string& UpdateFilePath() const { return m_strUpdateFilePath; }
    const std::string& UpdateFileName() const { return m_strUpdateFileName; }

    ReportTransport& Transport() { return m_transport; }
    UpdateOutcome LastOutcome() const { return m_lastOutcome; }
    // True while this dialog holds the lock of the device it drives.
    bool HoldsDeviceLock() const { return m_deviceLock.has_value(); }
    // True while the update procedure runs (the window holds user input meanwhile).
    bool Busy() const { return m_busy > 0; }

    ProgressControl& m_progress;

  private:
    void FlushLogToBox();
    void Finish(UpdateOutcome outcome);
    UpdateOutcome Handshake();
    UpdateOutcome Transfer(const UpdateImage& image);
    CommandAnswer SendRecord(const UpdateImage& image, std::uint32_t position,
                             std::uint32_t recordSize);
    TransportEvents LinkEvents();
    CommandAnswer Answer(bool answered) const;
    // How a refusal of the device lock is told: in a run the user asked for, a message box
    // too; a search outside any run only logs it.
    enum class Refusal { Quiet, Log, LogAndBox };
    enum class Locking { Locked, Busy, Failed };
    Locking LockDevice(Refusal refusal);
    void UnlockDevice();

    HidPlatform& m_platform;
    Dispatcher& m_dispatcher;
    DialogWindow& m_window;
    PollPause* m_pause;
    LogObserver m_logObserver;
    OutcomeObserver m_outcomeObserver;
    ProgressObserver m_progressObserver;
    OpenFailureObserver m_openFailureObserver;
    AttemptObserver* m_attemptObserver = nullptr;
    std::string m_defaultVendorId;
    std::string m_defaultProductId;
    struct {
        std::string path;
        std::string serial;
    } m_choice;
    const std::thread::id m_dialogThread = std::this_thread::get_id();
    bool m_started = false;
    int m_busy = 0;  // depth of RunUpdate: a resumed run nests inside the one that found it
    UpdateOutcome m_lastOutcome = UpdateOutcome::None;

    // The device: its identity as read from the fields, its interface path, and whether the
    // update waits for it to come back from its restart. Dialog thread only.
    std::uint32_t m_nVendorId = 0;
    std::uint32_t m_nProductId = 0;
    std::uint32_t m_nVersionNumber = 0;
    std::string m_strDevicePath;
    std::string m_deviceSerial;
    std::uint8_t m_bRestartPending = 0;
    std::uint32_t m_recordsResent = 0;
    // The chosen file, UTF-8. Dialog thread only.
    std::string m_strUpdateFilePath;
    std::string m_strUpdateFileName;
    // The lock of the device, from the first report of an update to its end for good, the
    // restart included, and the path it was taken for. Dialog thread only.
    std::optional<DeviceLock> m_deviceLock;
    std::string m_lockedPath;

    // The log: the whole text, appended under the lock from any thread; the box catches up
    // on the dialog thread.
    mutable std::mutex m_logMutex;
    std::vector<LogEntry> m_logEntries;
    std::string m_logText;
    std::size_t m_logShown = 0;
    std::atomic<bool> m_logFlushQueued{false};
    PostGuard m_guard;  // drops log flushes posted after the dialog has gone

    // Declared last: destroyed first, so its threads are joined while everything they log
    // to still exists.
    ReportTransport m_transport;
};
