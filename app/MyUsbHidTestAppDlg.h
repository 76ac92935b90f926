#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "BuildConfig.h"
#include "controls/TextProgressCtrl.h"
#include "device/HidPlatform.h"
#include "device/PollPause.h"
#include "device/ReportTransport.h"
#include "engine/UpdateImage.h"
#include "engine/UpdateOutcome.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QLabel;

// The file the user chose; empty until "Open" succeeds. Dialog thread only.
extern QString g_strUpdateFilePath;
extern QString g_strUpdateFileName;

// Control IDs of dialog 102.
enum ControlId : int {
    IDC_VID = 1001,
    IDC_PID = 1002,
    IDC_PVN = 1021,
    IDC_OPEN = 1022,
    IDC_EXIT = 1023,
    IDC_PROGRESS = 1024,
    IDC_UPDATE = 1025,
    IDC_LOG = 1030,
};

// Device-change events as the platform reports them.
enum DeviceChangeEvent : unsigned {
    DBT_DEVICEARRIVAL = 0x8000,
    DBT_DEVICEREMOVECOMPLETE = 0x8004,
};

// The main dialog. It holds the tool's logic as member functions, each defined in the folder
// of its subsystem: the update procedure and commands in engine/, discovery, hot-plug and the
// report transport in device/, the window and its log here in app/.
//
// Only one dialog exists at a time: it resets the process-wide link state when it is built,
// and stops and joins its worker threads when it goes away.
class CMyUsbHidTestAppDlg : public QDialog {
    Q_OBJECT

  public:
    // `platform` must outlive the dialog.
    explicit CMyUsbHidTestAppDlg(HidPlatform& platform, QWidget* parent = nullptr);
    ~CMyUsbHidTestAppDlg() override;

    // --- Seams for tests, the command line and the demo ---------------------------------
    // The pause between two polls of a waiting command (not owned; null: the default, at
    // most 1 ms, ending early when the answer is there).
    void SetPollPause(PollPause* pause);
    // Shows a warning; by default a message box with the application's name as caption.
    using MessageBoxFn = std::function<void(const QString& text, QMessageBox::Icon icon)>;
    void SetMessageBoxHandler(MessageBoxFn handler);
    // Sees every log entry as it is appended, on the appending thread, in log order.
    using LogObserver = std::function<void(const QString& entry)>;
    void SetLogObserver(LogObserver observer);
    // Sees the end of every run of the update procedure, nested runs included.
    using OutcomeObserver = std::function<void(UpdateOutcome)>;
    void SetOutcomeObserver(OutcomeObserver observer);
    // Picks the update file without a file dialog (as "Open" does after its dialog).
    using FileChooser = std::function<QString()>;
    void SetFileChooser(FileChooser chooser);
    // The vendor and product ID texts the start-up sequence puts in the hidden fields
    // (default: the built-in pair).
    void SetDefaultIdentity(const QString& vendorId, const QString& productId);
    // Sees the bytes the device has accepted, out of the image's size, at the start of the
    // transfer and after every accepted record.
    using ProgressObserver = std::function<void(std::uint32_t accepted, std::uint32_t total)>;
    void SetProgressObserver(ProgressObserver observer);
    // Where the file dialog of "Open" starts.
    void SetFileDialogDirectory(const QString& directory);

    // --- Start-up (app/) -----------------------------------------------------------------
    // The start-up sequence: identity fields, progress bar, transport, hot-plug, first
    // search. Runs on the first show, or once when called directly by a program without a
    // window; later calls do nothing.
    void RunStartUpSequence();
    void ChooseUpdateFile(const QString& path);
    void OnOpen();
    void OnExit();

    // --- Update engine (engine/) ---------------------------------------------------------
    void RunUpdate();
    bool SendCommand(const std::uint8_t* payload, std::uint8_t length, bool isData);

    // --- Device link (device/) -----------------------------------------------------------
    void FindDevice();
    void CloseDevice();
    void ReadIdentityFields();
    int ParseHexField(int controlId, QString warningText, std::atomic<std::uint32_t>* target);
    bool OnDeviceChange(unsigned nEventType, const QString& path);
    int WriteReport(const std::uint8_t* report, int length);

    // --- Message log (app/) --------------------------------------------------------------
    void AppendLog(QString text, int withTime, int newLine);
    void ShowMessage(const char* text, int withTime, int newLine);
    static QString NumberToText(int value, int radix);
    QString LogText() const;

    QLineEdit* IdentityField(int controlId) const;
    ReportTransport& Transport() { return m_transport; }
    UpdateOutcome LastOutcome() const { return m_lastOutcome; }

    CTextProgressCtrl m_progress;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void BuildControls();
    void FlushLogToBox();
    void Finish(UpdateOutcome outcome);
    UpdateOutcome Handshake();
    UpdateOutcome Transfer(const UpdateImage& image);
    void SendRecord(const UpdateImage& image, std::uint32_t position, std::uint32_t recordSize);
    void OnHotplug(HotplugKind kind, const std::string& path);

    HidPlatform& m_platform;
    std::unique_ptr<PollPause> m_answerPause;  // the default: ends early on an answer
    PollPause* m_pause = nullptr;
    MessageBoxFn m_messageBox;
    LogObserver m_logObserver;
    OutcomeObserver m_outcomeObserver;
    FileChooser m_fileChooser;
    ProgressObserver m_progressObserver;
    QString m_defaultVendorId = QString::fromLatin1(build_config::kDefaultVendorId);
    QString m_defaultProductId = QString::fromLatin1(build_config::kDefaultProductId);
    QString m_fileDirectory;
    bool m_started = false;
    UpdateOutcome m_lastOutcome = UpdateOutcome::None;

  public:
    QPushButton* ExitButton() const { return m_exitButton; }
    QPushButton* OpenButton() const { return m_openButton; }
    QPushButton* UpdateButton() const { return m_updateButton; }
    QPlainTextEdit* LogBox() const { return m_logBox; }

  private:
    QPushButton* m_exitButton = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_updateButton = nullptr;
    QPlainTextEdit* m_logBox = nullptr;
    QLineEdit* m_vidField = nullptr;
    QLineEdit* m_pidField = nullptr;
    QLineEdit* m_pvnField = nullptr;

    // The log: the whole text, appended under the lock from any thread; the box catches up
    // on the dialog thread.
    mutable std::mutex m_logMutex;
    QString m_logText;
    qsizetype m_logShown = 0;
    std::atomic<bool> m_logFlushQueued{false};

    // Declared last: destroyed first, so its threads are joined while everything they log
    // to still exists.
    ReportTransport m_transport;
};
