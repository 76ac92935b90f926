// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/QtDialogWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>

#include "app/qt/AppIcon.h"

namespace {

// What the window holds back while an update runs: what a user does to it. Wheel turns and
// pointer moves are not among them: they only scroll the log or light a button.
bool IsHeldInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Close:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

// Dialog units to pixels, rounded to the nearest pixel as the platform's MulDiv rounds.
int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : -((-product + half) / denominator));
}

}  // namespace

QtDialogWindow::QtDialogWindow(HidPlatform& platform, QtDispatcher& dispatcher, QWidget* parent)
    : QDialog(parent),
      m_exitButton(QStringLiteral("Exit"), this),
      m_openButton(QStringLiteral("Open"), this),
      m_logBox(this),
      m_vidField(this),
      m_pidField(this),
      m_pvnField(this),
      m_vidLabel(QStringLiteral("VID:"), this),
      m_pidLabel(QStringLiteral("PID:"), this),
      m_pvnLabel(QStringLiteral("PVN:"), this),
      m_progress(this),
      m_updateButton(QStringLiteral("Update"), this),
      m_dispatcher(dispatcher) {
    BuildControls();
    m_frameWatch.setInterval(20);
    connect(&m_frameWatch, &QTimer::timeout, this, [this] { WatchForTheFrame(); });
    m_dlg = std::make_unique<CMyUsbHidTestAppDlg>(platform, dispatcher, *this);
    connect(&m_exitButton, &QPushButton::clicked, this, [this] { m_dlg->OnExit(); });
    connect(&m_openButton, &QPushButton::clicked, this, [this] { m_dlg->OnOpen(); });
    connect(&m_updateButton, &QPushButton::clicked, this, [this] { m_dlg->RunUpdate(); });
}

QtDialogWindow::~QtDialogWindow() {
    if (m_holdingInput) QCoreApplication::instance()->removeEventFilter(this);
    m_dlg.reset();
}

void QtDialogWindow::BuildControls() {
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
    const int avgWidth = (fm.horizontalAdvance(QStringLiteral(
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                              26 +
                          1) /
                         2;
    const int height = fm.height();
    auto place = [&](QWidget& w, int x, int y, int cx, int cy) {
        w.setGeometry(MulDiv(x, avgWidth, 4), MulDiv(y, height, 8), MulDiv(cx, avgWidth, 4),
                      MulDiv(cy, height, 8));
    };

    m_exitButton.setFocusPolicy(Qt::ClickFocus);  // no tab stop
    place(m_exitButton, 201, 7, 48, 21);
    place(m_openButton, 33, 7, 54, 22);
    // The Song face at 9 points draws "_" below its own line, where the next line's
    // background covers it ("UH1_sample.led" would read "UH1 sample.led"): a few pixels
    // between the lines keep every character legible.
    QTextBlockFormat spaced;
    spaced.setLineHeight(3, QTextBlockFormat::LineDistanceHeight);
    QTextCursor(m_logBox.document()).setBlockFormat(spaced);
    m_logBox.setObjectName(QStringLiteral("log"));
    place(m_logBox, 13, 36, 264, 35);
    place(m_vidField, 53, 29, 28, 12);
    place(m_pidField, 137, 29, 27, 12);
    place(m_pvnField, 220, 29, 27, 12);
    place(m_vidLabel, 35, 30, 16, 12);
    place(m_pidLabel, 121, 29, 17, 12);
    place(m_pvnLabel, 203, 29, 17, 12);
    for (QWidget* hidden :
         {static_cast<QWidget*>(&m_vidField), static_cast<QWidget*>(&m_pidField),
          static_cast<QWidget*>(&m_pvnField), static_cast<QWidget*>(&m_vidLabel),
          static_cast<QWidget*>(&m_pidLabel), static_cast<QWidget*>(&m_pvnLabel)}) {
        hidden->hide();
    }
    place(m_progress, 7, 77, 265, 16);
    m_progress.SetBorder(true);  // WS_BORDER: an empty bar still shows where it is
    m_progress.setWindowTitle(QStringLiteral("Progress1"));  // the template's text stays its own
    m_progress.Attach();
    place(m_updateButton, 121, 7, 46, 21);

    for (QPushButton* b : {&m_exitButton, &m_openButton, &m_updateButton}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setTabOrder(&m_openButton, &m_logBox);
    setTabOrder(&m_logBox, &m_updateButton);
    setFixedSize(MulDiv(284, avgWidth, 4), MulDiv(96, height, 8));
}

template <typename Self>
auto QtDialogWindow::FieldOf(Self& self, int controlId) -> decltype(&self.m_vidField) {
    switch (controlId) {
        case IDC_VID:
            return &self.m_vidField;
        case IDC_PID:
            return &self.m_pidField;
        case IDC_PVN:
            return &self.m_pvnField;
        default:
            return nullptr;
    }
}

QLineEdit* QtDialogWindow::IdentityField(int controlId) {
    return FieldOf(*this, controlId);
}

std::string QtDialogWindow::GetDlgItemText(int controlId) const {
    const QLineEdit* field = FieldOf(*this, controlId);
    return field ? field->text().toStdString() : std::string();
}

void QtDialogWindow::SetDlgItemText(int controlId, const std::string& text) {
    if (QLineEdit* field = IdentityField(controlId)) field->setText(QString::fromStdString(text));
}

void QtDialogWindow::SetLimitText(int controlId, int characters) {
    if (QLineEdit* field = IdentityField(controlId)) field->setMaxLength(characters);
}

void QtDialogWindow::FocusField(int controlId) {
    if (QLineEdit* field = IdentityField(controlId)) {
        field->setFocus();
        field->selectAll();
    }
}

void QtDialogWindow::AppendToLogBox(const std::string& text) {
    // The box keeps lines apart by itself; a lone CR would show as a stray character.
    QString tail = QString::fromStdString(text);
    tail.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextCursor cursor = m_logBox.textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(tail);
    m_logBox.setTextCursor(cursor);
    m_logBox.verticalScrollBar()->setValue(m_logBox.verticalScrollBar()->maximum());
    // The update procedure keeps the dialog thread until it ends: show each line now.
    if (m_logBox.isVisible()) m_logBox.viewport()->repaint();
}

std::optional<std::string> QtDialogWindow::ChooseUpdateFile() {
    QFileDialog dialog(this);
    // The desktop's own font: the dialog's 9-point Song face hides the underscores of
    // update file names in the name field.
    dialog.setFont(QApplication::font());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);  // a name that does not exist is accepted
    dialog.setDefaultSuffix(QStringLiteral("HEX"));
    dialog.setNameFilter(QStringLiteral("Update File(*.led)"));
    if (!m_fileDirectory.isEmpty()) dialog.setDirectory(m_fileDirectory);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdString();
}

void QtDialogWindow::ShowMessageBox(const std::string& text, MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information,
                    QCoreApplication::applicationName(), QString::fromStdString(text),
                    QMessageBox::Ok, this);
    box.exec();
}

void QtDialogWindow::EndDialog(int result) {
    QDialog::done(result == IDOK ? QDialog::Accepted : QDialog::Rejected);
}

void QtDialogWindow::KeepAlive() {
    if (!m_keepAlive.Due()) return;
    // Hot-plug events and timers wait in the dispatcher; user input waits in the filter.
    QtDispatcher::Hold hold(m_dispatcher);
    if (!m_holdingInput) {
        m_holdingInput = true;
        QCoreApplication::instance()->installEventFilter(this);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    ScheduleRelease();
}

bool QtDialogWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!m_holdingInput || !IsHeldInput(event->type())) return QDialog::eventFilter(watched, event);
    m_heldInput.push_back({QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone())});
    return true;
}

void QtDialogWindow::ScheduleRelease() {
    if (m_releaseScheduled) return;
    m_releaseScheduled = true;
    // Runs when the loop next serves posted events: inside the next wait while the update
    // goes on (and schedules itself again), in the main loop once it has ended.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_releaseScheduled = false;
            if (m_dlg->Busy()) {
                ScheduleRelease();
                return;
            }
            ReleaseHeldInput();
        },
        Qt::QueuedConnection);
}

void QtDialogWindow::ReleaseHeldInput() {
    if (m_holdingInput) QCoreApplication::instance()->removeEventFilter(this);
    m_holdingInput = false;
    std::vector<HeldEvent> held;
    held.swap(m_heldInput);
    for (HeldEvent& h : held) {
        if (h.receiver) QCoreApplication::postEvent(h.receiver, h.event.release());
    }
}

void QtDialogWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_centred) {
        m_centred = true;
        CentreOnScreen();
        // A window manager frames the window a moment after it is shown, and only then is the
        // frame's size known: centre it again, once, when it is.
        m_frameWatchTicks = 0;
        m_frameWatch.start();
    }
    m_dlg->OnShowWindow();
    m_openButton.setFocus();
}

bool QtDialogWindow::Framed() const {
    // Asked of the platform window: the widget's own idea of its frame is not brought up to
    // date when a window manager frames the window without moving it.
    return windowHandle() != nullptr && !windowHandle()->frameMargins().isNull();
}

void QtDialogWindow::WatchForTheFrame() {
    // A window left unframed this long has no window manager to frame it.
    constexpr int kGiveUpTicks = 50;
    if (!Framed() && ++m_frameWatchTicks < kGiveUpTicks) return;
    m_frameWatch.stop();
    if (Framed()) CentreOnScreen();
}

void QtDialogWindow::CentreOnScreen() {
    // As a dialog template at (0, 0) is: the whole window, frame included, in the middle of
    // the screen's work area.
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (where == nullptr) return;
    const QMargins frameMargins = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    QRect frame = geometry().marginsAdded(frameMargins);
    frame.moveCenter(where->availableGeometry().center());
    setGeometry(frame.marginsRemoved(frameMargins));
}

void QtDialogWindow::closeEvent(QCloseEvent* event) {
    m_dlg->OnClose();
    event->accept();
}

void QtDialogWindow::reject() {
    // Esc: Cancel, which leaves the device as it is.
    m_dlg->OnCancel();
}

void QtDialogWindow::keyPressEvent(QKeyEvent* event) {
    // Enter presses the push button that has the focus (it is the default button while it
    // has it); with the focus elsewhere it is OK, which ends the dialog and leaves the device
    // as it is. The log box keeps its Enter to itself and never passes it on to here.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            for (QPushButton* button : {&m_openButton, &m_updateButton, &m_exitButton}) {
                if (button->hasFocus() && button->isEnabled()) {
                    button->click();
                    return;
                }
            }
            m_dlg->OnOK();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}
