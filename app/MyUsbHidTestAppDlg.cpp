/*
 * Builds the tool's window, brings the device link up once and routes clicks, keys and close
 * requests to the code that acts on them. The constructor resets the process-wide link state and
 * the chosen file before it creates the controls; the transport is started later, by the first
 * show or a direct call of RunStartUpSequence. That sequence fills the identity fields first, then
 * starts the transport, the hot-plug watch and the first device search. Open leaves its choice in
 * two process-wide strings. Exit and the close box call CloseDevice before the dialog ends, while
 * Enter and Esc do not.
 */
#include "app/MyUsbHidTestAppDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <atomic>
#include <cassert>

#include "BuildConfig.h"
#include "app/AppIcon.h"
#include "device/LinkState.h"

QString g_strUpdateFilePath;
QString g_strUpdateFileName;

namespace {

// Counts the dialogs alive: up in the constructor, down in the destructor. Dialogs built one after
// another therefore both see 1, and only an overlap gives 2.
std::atomic<int> g_dialogCount{0};

}  // namespace

CMyUsbHidTestAppDlg::CMyUsbHidTestAppDlg(HidPlatform& platform, QWidget* parent)
    : QDialog(parent),
      m_progress(this),
      m_platform(platform),
      m_transport([this](const QString& text, int withTime, int newLine) {
          // Members are initialised in the order of their declaration, and m_transport is declared
          // last, so the log mutex and text used by AppendLog already exist when this callback is
          // handed over.
          AppendLog(text, withTime, newLine);
      }) {
    // The link state is process-wide; two dialogs at once would share it.
    [[maybe_unused]] const int dialogs = ++g_dialogCount;
    // With NDEBUG defined the assert vanishes and nothing reads `dialogs`, hence maybe_unused. The
    // increment stays outside the assert so that it still pairs with the destructor's decrement.
    assert(dialogs == 1);
    ResetLinkState();
    g_strUpdateFilePath.clear();
    g_strUpdateFileName.clear();
    // The default handler is modal: the caller waits in exec() until the user dismisses the box. A
    // program without a user at the screen has to replace it through SetMessageBoxHandler.
    m_messageBox = [this](const QString& text, QMessageBox::Icon icon) {
        QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok, this);
        box.exec();
    };
    m_answerPause = std::make_unique<EarlyWakePollPause<ReportTransport>>(m_transport);
    m_pause = m_answerPause.get();
    BuildControls();
}

CMyUsbHidTestAppDlg::~CMyUsbHidTestAppDlg() {
    // Workers first: nothing may log into a dialog that is going away.
    m_platform.Watch(nullptr);
    // The watch is taken off first because its callback captures this dialog. Both calls belong in
    // the destructor body, where all members still exist.
    m_transport.Stop();
    --g_dialogCount;
}

void CMyUsbHidTestAppDlg::SetPollPause(PollPause* pause) {
    m_pause = pause ? pause : m_answerPause.get();
}
void CMyUsbHidTestAppDlg::SetMessageBoxHandler(MessageBoxFn handler) {
    m_messageBox = std::move(handler);
}
void CMyUsbHidTestAppDlg::SetLogObserver(LogObserver observer) {
    // AppendLog calls the observer under this same mutex, possibly on another thread, so it may
    // not be swapped during a call. The mutex is not recursive: an observer must not call
    // AppendLog or LogText itself.
    std::lock_guard lock(m_logMutex);
    m_logObserver = std::move(observer);
}
void CMyUsbHidTestAppDlg::SetOutcomeObserver(OutcomeObserver observer) {
    m_outcomeObserver = std::move(observer);
}
void CMyUsbHidTestAppDlg::SetFileChooser(FileChooser chooser) {
    m_fileChooser = std::move(chooser);
}

// Returns null for a control ID that is not one of the three identity fields, and for these too
// until BuildControls has created them.
QLineEdit* CMyUsbHidTestAppDlg::IdentityField(int controlId) const {
    switch (controlId) {
        case IDC_VID:
            return m_vidField;
        case IDC_PID:
            return m_pidField;
        case IDC_PVN:
            return m_pvnField;
        default:
            return nullptr;
    }
}

void CMyUsbHidTestAppDlg::BuildControls() {
    setWindowTitle(QStringLiteral("TRAVENQUORIDEX Update V1.0"));
    // A fixed dialog: a title, a close box, and no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(AppIcon());
    // 9-point Song face; Debian's AR PL UMing stands in where SimSun is not installed.
    QFont dialogFont;
    dialogFont.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"),
                            QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW")});
    dialogFont.setPointSize(9);
    setFont(dialogFont);

    // Positions and sizes are in dialog units of the dialog's font: a horizontal unit is a
    // quarter of the average character width, a vertical unit an eighth of the height.
    const QFontMetrics fm(font());
    // The string has 52 letters, so dividing by 26 gives twice the average width; adding 1 before
    // halving rounds to the nearest pixel. An advance of 390 gives 15, then 16 / 2 = 8 for an
    // average of 7.5. The font must be set before this, since everything below is scaled by it.
    const int avgWidth = (fm.horizontalAdvance(QStringLiteral(
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                              26 +
                          1) /
                         2;
    const int height = fm.height();
    // Multiplies before dividing, so only the final result is cut to whole pixels. With an average
    // width of 7 and a height of 16, the Exit button's 201, 7, 48, 21 becomes x 351, y 14, width
    // 84, height 42.
    auto place = [&](QWidget* w, int x, int y, int cx, int cy) {
        w->setGeometry((x * avgWidth) / 4, (y * height) / 8, (cx * avgWidth) / 4,
                       (cy * height) / 8);
    };

    m_exitButton = new QPushButton(QStringLiteral("Exit"), this);
    m_exitButton->setFocusPolicy(Qt::ClickFocus);
    place(m_exitButton, 201, 7, 48, 21);
    m_openButton = new QPushButton(QStringLiteral("Open"), this);
    place(m_openButton, 33, 7, 54, 22);
    m_logBox = new QPlainTextEdit(this);
    m_logBox->setReadOnly(true);
    m_logBox->setObjectName(QStringLiteral("log"));
    place(m_logBox, 13, 36, 264, 35);
    m_vidField = new QLineEdit(this);
    place(m_vidField, 53, 29, 28, 12);
    m_pidField = new QLineEdit(this);
    place(m_pidField, 137, 29, 27, 12);
    m_pvnField = new QLineEdit(this);
    place(m_pvnField, 220, 29, 27, 12);
    auto* vidLabel = new QLabel(QStringLiteral("VID:"), this);
    place(vidLabel, 35, 30, 16, 12);
    auto* pidLabel = new QLabel(QStringLiteral("PID:"), this);
    place(pidLabel, 121, 29, 17, 12);
    auto* pvnLabel = new QLabel(QStringLiteral("PVN:"), this);
    place(pvnLabel, 203, 29, 17, 12);
    for (QWidget* hidden : {static_cast<QWidget*>(m_vidField), static_cast<QWidget*>(m_pidField),
                            static_cast<QWidget*>(m_pvnField), static_cast<QWidget*>(vidLabel),
                            static_cast<QWidget*>(pidLabel), static_cast<QWidget*>(pvnLabel)}) {
        // Children not hidden explicitly would appear together with the dialog, and these reach
        // into the log box: the fields span 29 to 41 vertically and the log starts at 36. Hidden
        // fields still hold their text.
        hidden->hide();
    }
    place(&m_progress, 7, 77, 265, 16);
    m_progress.setWindowTitle(QStringLiteral("Progress1"));  // the template's text stays its own
    m_progress.Attach();
    m_updateButton = new QPushButton(QStringLiteral("Update"), this);
    place(m_updateButton, 121, 7, 46, 21);

    for (QPushButton* b : {m_exitButton, m_openButton, m_updateButton}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one
        // would then take Enter as a click before keyPressEvent could end the dialog.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(m_openButton, m_logBox);
    setTabOrder(m_logBox, m_updateButton);
    setFixedSize((284 * avgWidth) / 4, (96 * height) / 8);

    connect(m_exitButton, &QPushButton::clicked, this, [this] { OnExit(); });
    connect(m_openButton, &QPushButton::clicked, this, [this] { OnOpen(); });
    connect(m_updateButton, &QPushButton::clicked, this, [this] { RunUpdate(); });
}

void CMyUsbHidTestAppDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Esc end the dialog as OK and Cancel, leaving the device as it is.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        // Enter on the numeric keypad carries KeypadModifier, so it counts as plain Enter. Esc
        // falls through to QDialog, which rejects the dialog.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void CMyUsbHidTestAppDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    RunStartUpSequence();
    m_openButton->setFocus();
}

void CMyUsbHidTestAppDlg::RunStartUpSequence() {
    // Qt reports a show every time the window is shown again; the link comes up once.
    if (m_started) return;
    // Set before the work rather than after it, so a show event that arrives while the sequence is
    // still running returns at once.
    m_started = true;
    m_vidField->setText(m_defaultVendorId);
    m_pidField->setText(m_defaultProductId);
    m_pvnField->setText(QStringLiteral("0100"));
    // The limit also cuts text already in the field: a default of "12345" would become "1234".
    for (QLineEdit* field : {m_vidField, m_pidField, m_pvnField}) field->setMaxLength(4);
    m_progress.SetRange(0, 100);
    m_progress.SetStep(1);
    m_progress.SetPos(0);
    m_progress.ShowWindow(false);
    m_transport.Start();
    // Watching begins before the search, so a device plugged in while FindDevice runs does not
    // fall into a gap between the two.
    m_platform.Watch([this](HotplugKind kind, const std::string& path) { OnHotplug(kind, path); });
    FindDevice();
}

void CMyUsbHidTestAppDlg::OnHotplug(HotplugKind kind, const std::string& path) {
    OnDeviceChange(kind == HotplugKind::Arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                   QString::fromStdString(path));
}

void CMyUsbHidTestAppDlg::ChooseUpdateFile(const QString& path) {
    // The path is made absolute at once, so a later change of working directory cannot redirect
    // it: "fw/a.led" chosen in /tmp is kept as "/tmp/fw/a.led", with "a.led" as the name.
    // Existence is not checked here.
    const QFileInfo info(path);
    g_strUpdateFilePath = info.absoluteFilePath();
    g_strUpdateFileName = info.fileName();
    AppendLog(QStringLiteral("Open Update File: ") + g_strUpdateFilePath, 1, 1);
}

void CMyUsbHidTestAppDlg::OnOpen() {
    QString chosen;
    if (m_fileChooser) {
        chosen = m_fileChooser();
    } else {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);  // a name that does not exist is accepted
        dialog.setDefaultSuffix(QStringLiteral("HEX"));
        dialog.setNameFilter(QStringLiteral("Update File(*.led)"));
        if (!m_fileDirectory.isEmpty()) dialog.setDirectory(m_fileDirectory);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().constFirst();
        }
    }
    // A cancelled dialog or an empty answer from the chooser keeps the previous choice and logs
    // nothing.
    if (!chosen.isEmpty()) ChooseUpdateFile(chosen);
}

void CMyUsbHidTestAppDlg::OnExit() {
    CloseDevice();
    // done() ends exec() without passing through closeEvent, so CloseDevice runs once on this
    // path.
    done(QDialog::Rejected);
}

void CMyUsbHidTestAppDlg::closeEvent(QCloseEvent* event) {
    CloseDevice();
    QDialog::closeEvent(event);
}

void CMyUsbHidTestAppDlg::SetDefaultIdentity(const QString& vendorId, const QString& productId) {
    // Takes effect only before RunStartUpSequence, which copies both texts into the fields once.
    m_defaultVendorId = vendorId;
    m_defaultProductId = productId;
}

void CMyUsbHidTestAppDlg::SetProgressObserver(ProgressObserver observer) {
    m_progressObserver = std::move(observer);
}

void CMyUsbHidTestAppDlg::SetFileDialogDirectory(const QString& directory) {
    m_fileDirectory = directory;
}
