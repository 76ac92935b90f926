// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTextEdit>
#include <QTimer>
#include <memory>
#include <vector>

#include "app/qt/LogEdit.h"
#include "app/qt/QtDispatcher.h"
#include "app/qt/TextProgressCtrl.h"
#include "dialog/DialogWindow.h"
#include "dialog/KeepAliveThrottle.h"
#include "dialog/MyUsbHidTestAppDlg.h"

// The Linux window of dialog 102: the controls of the template at their places, in dialog
// units of the dialog's font. It holds the dialog class and forwards its buttons, its first
// show, its close box and its keys to it, and serves it as its DialogWindow.
//
// While a command waits for its answer the window stays alive: it paints, takes the log
// lines of the worker threads and answers the desktop's ping, while clicks, keys and the
// close box are held, and hot-plug events wait in the dispatcher, until the update has
// ended; then they are delivered in the order they came. Wheel turns scroll the log at once.
class QtDialogWindow final : public QDialog, public DialogWindow {
  public:
    // `platform` and `dispatcher` must outlive the window.
    QtDialogWindow(HidPlatform& platform, QtDispatcher& dispatcher, QWidget* parent = nullptr);
    ~QtDialogWindow() override;

    CMyUsbHidTestAppDlg& Dlg() { return *m_dlg; }
    // Where the file dialog of "Open" starts.
    void SetFileDialogDirectory(const QString& directory) { m_fileDirectory = directory; }

    // DialogWindow.
    std::string GetDlgItemText(int controlId) const override;
    void SetDlgItemText(int controlId, const std::string& text) override;
    void SetLimitText(int controlId, int characters) override;
    void FocusField(int controlId) override;
    void AppendToLogBox(const std::string& text) override;
    std::optional<std::string> ChooseUpdateFile() override;
    void ShowMessageBox(const std::string& text, MessageIcon icon) override;
    void EndDialog(int result) override;
    void KeepAlive() override;
    ProgressControl& Progress() override { return m_progress; }

    QLineEdit* IdentityField(int controlId);
    QPushButton* ExitButton() { return &m_exitButton; }
    QPushButton* OpenButton() { return &m_openButton; }
    QPushButton* UpdateButton() { return &m_updateButton; }
    QTextEdit* LogBox() { return &m_logBox; }
    CTextProgressCtrl& ProgressBar() { return m_progress; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void CentreOnScreen();
    bool Framed() const;
    void WatchForTheFrame();
    void ScheduleRelease();
    void ReleaseHeldInput();
    template <typename Self>
    static auto FieldOf(Self& self, int controlId) -> decltype(&self.m_vidField);

    // Template order, which is also the stacking order.
    QPushButton m_exitButton;
    QPushButton m_openButton;
    LogEdit m_logBox;
    QLineEdit m_vidField;
    QLineEdit m_pidField;
    QLineEdit m_pvnField;
    QLabel m_vidLabel;
    QLabel m_pidLabel;
    QLabel m_pvnLabel;
    CTextProgressCtrl m_progress;
    QPushButton m_updateButton;

    QString m_fileDirectory;
    QtDispatcher& m_dispatcher;
    struct HeldEvent {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    std::vector<HeldEvent> m_heldInput;
    bool m_holdingInput = false;
    bool m_releaseScheduled = false;
    bool m_centred = false;
    QTimer m_frameWatch;  // until the window manager has framed the window
    int m_frameWatchTicks = 0;
    KeepAliveThrottle m_keepAlive;
    // Last: it goes first, joining its workers while the controls they log to still exist.
    std::unique_ptr<CMyUsbHidTestAppDlg> m_dlg;
};
