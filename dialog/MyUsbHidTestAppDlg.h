#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "device/Dispatcher.h"
#include "device/HidPlatform.h"
#include "device/PollPause.h"
#include "device/ReportTransport.h"
#include "dialog/DialogWindow.h"
#include "dialog/ProgressControl.h"
#include "engine/UpdateImage.h"
#include "engine/UpdateOutcome.h"

// The file the user chose, UTF-8; empty until "Open" succeeds. Dialog thread only.
extern std::string g_strUpdateFilePath;
extern std::string g_strUpdateFileName;

// Device-change events as the platform reports them.
enum DeviceChangeEvent : unsigned {
    DBT_DEVICEARRIVAL = 0x8000,
    DBT_DEVICEREMOVECOMPLETE = 0x8004,
};

// The main dialog: the tool's logic as member functions, free of any window system. What
// needs the real window goes through DialogWindow; the window forwards its buttons, its first
// show, its close box and its keys to the handlers below. Painting, the icon and the system
// menu belong to the windows themselves.
//
// The files of this class are named for what they hold: the start-up sequence and the
// buttons (MyUsbHidTestAppDlg.cpp), the update procedure (RunUpdate.cpp), one command and its
// wait (SendCommand.cpp), discovery and hot-plug (Discovery.cpp), handing a report to the
// transport (WriteReport.cpp) and the log (MessageLog.cpp).
//
// Only one dialog exists at a time: it resets the process-wide link state when it is built,
// and stops and joins its worker threads when it goes away. Everything but AppendLog and
// ShowMessage runs on the dialog thread.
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
    using LogObserver = std::function<void(const std::string& entry)>;
    void SetLogObserver(LogObserver observer);
    // Sees the end of every run of the update procedure, nested runs included.
    using OutcomeObserver = std::function<void(UpdateOutcome)>;
    void SetOutcomeObserver(OutcomeObserver observer);
    // The vendor and product ID texts the start-up sequence puts in the hidden fields
    // (default: the built-in pair).
    void SetDefaultIdentity(const std::string& vendorId, const std::string& productId);
    // Sees the bytes the device has accepted, out of the image's size, at the start of the
    // transfer and after every accepted record.
    using ProgressObserver = std::function<void(std::uint32_t accepted, std::uint32_t total)>;
    void SetProgressObserver(ProgressObserver observer);
    // Sees why opening the device for reading or writing failed (the log only says, later,
    // that the handle is invalid): no permission, gone, ... with the platform's own words.
    using OpenFailureObserver =
        std::function<void(const std::string& path, HidAccess access, const HidError& error)>;
    void SetOpenFailureObserver(OpenFailureObserver observer);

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
    bool SendCommand(const std::uint8_t* payload, std::uint8_t length, bool isData);

    // --- Device link ---------------------------------------------------------------------
    void FindDevice();
    void CloseDevice();
    void ReadIdentityFields();
    int ParseHexField(int controlId, std::string warningText, std::atomic<std::uint32_t>* target);
    bool OnDeviceChange(unsigned nEventType, const std::string& path);
    int WriteReport(const std::uint8_t* report, int length);

    // --- Message log ---------------------------------------------------------------------
    // Any thread. Appends `text`, then " (HH:MM:SS)" when withTime is 1, then "\r\n" when
    // newLine is 1; the log box catches up on the dialog thread.
    void AppendLog(std::string text, int withTime, int newLine);
    void ShowMessage(const char* text, int withTime, int newLine);
    static std::string NumberToText(int value, int radix);
    // A copy of the whole log.
    std::string LogText() const;

    ReportTransport& Transport() { return m_transport; }
    UpdateOutcome LastOutcome() const { return m_lastOutcome; }
    // True while the update procedure runs (the window holds user input meanwhile).
    bool Busy() const { return m_busy > 0; }

    ProgressControl& m_progress;

  private:
    void FlushLogToBox();
    void Finish(UpdateOutcome outcome);
    UpdateOutcome Handshake();
    UpdateOutcome Transfer(const UpdateImage& image);
    void SendRecord(const UpdateImage& image, std::uint32_t position, std::uint32_t recordSize);
    void OnHotplug(HotplugKind kind, const std::string& path);

    HidPlatform& m_platform;
    Dispatcher& m_dispatcher;
    DialogWindow& m_window;
    PollPause* m_pause;
    LogObserver m_logObserver;
    OutcomeObserver m_outcomeObserver;
    ProgressObserver m_progressObserver;
    OpenFailureObserver m_openFailureObserver;
    std::string m_defaultVendorId;
    std::string m_defaultProductId;
    const std::thread::id m_dialogThread = std::this_thread::get_id();
    bool m_started = false;
    int m_busy = 0;  // depth of RunUpdate: a resumed run nests inside the one that found it
    UpdateOutcome m_lastOutcome = UpdateOutcome::None;

    // The log: the whole text, appended under the lock from any thread; the box catches up
    // on the dialog thread.
    mutable std::mutex m_logMutex;
    std::string m_logText;
    std::size_t m_logShown = 0;
    std::atomic<bool> m_logFlushQueued{false};
    PostGuard m_guard;  // drops log flushes posted after the dialog has gone

    // Declared last: destroyed first, so its threads are joined while everything they log
    // to still exists.
    ReportTransport m_transport;
};
