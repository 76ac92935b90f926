#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <memory>

#include "app/qt/TextProgressCtrl.h"
#include "dialog/DialogWindow.h"
#include "dialog/MyUsbHidTestAppDlg.h"

// The Linux window of dialog 102: the controls of the template at their places, in dialog
// units of the dialog's font. It holds the dialog class and forwards its buttons, its first
// show, its close box and its keys to it, and serves it as its DialogWindow.
class QtDialogWindow final : public QDialog, public DialogWindow {
  public:
    // `platform` and `dispatcher` must outlive the window.
    QtDialogWindow(HidPlatform& platform, Dispatcher& dispatcher, QWidget* parent = nullptr);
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
    QPlainTextEdit* LogBox() { return &m_logBox; }
    CTextProgressCtrl& ProgressBar() { return m_progress; }

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

  private:
    void BuildControls();
    template <typename Self>
    static auto FieldOf(Self& self, int controlId) -> decltype(&self.m_vidField);

    // Template order, which is also the stacking order.
    QPushButton m_exitButton;
    QPushButton m_openButton;
    QPlainTextEdit m_logBox;
    QLineEdit m_vidField;
    QLineEdit m_pidField;
    QLineEdit m_pvnField;
    QLabel m_vidLabel;
    QLabel m_pidLabel;
    QLabel m_pvnLabel;
    CTextProgressCtrl m_progress;
    QPushButton m_updateButton;

    QString m_fileDirectory;
    // Last: it goes first, joining its workers while the controls they log to still exist.
    std::unique_ptr<CMyUsbHidTestAppDlg> m_dlg;
};
