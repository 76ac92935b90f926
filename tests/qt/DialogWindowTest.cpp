// Dialog 102 as the user meets it in the Qt window: its layout, the first show, "Open" through
// the file dialog, the keys and buttons that end it, and an update through the "Update" button
// with the bar and the log box following.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "app/qt/QtDialogWindow.h"
#include "app/qt/QtDispatcher.h"
#include "device/LinkState.h"
#include "device/sim/SimulatedDevice.h"
#include "engine/UpdatePacker.h"
#include "tests/support/Files.h"
#include "tests/support/LogLines.h"
#include "tests/support/SimRig.h"
#include "tests/support/UpdateRun.h"

namespace {

using testing_support::LogLines;
using Lines = std::vector<std::string>;

// The Qt window on the simulated device's own clock, and Qt's loop as the dispatcher.
class QtRig {
  public:
    explicit QtRig(SimScenario scenario = {})
        : device(std::move(scenario), SimulatedDevice::Clock::Virtual,
                 testing_support::DefaultVid(), testing_support::DefaultPid(), dispatcher),
          window(device, dispatcher) {
        window.Dlg().SetOutcomeObserver([this](UpdateOutcome o) { outcomes.push_back(o); });
    }

    void Show() {
        window.show();
        QApplication::processEvents();
    }
    CMyUsbHidTestAppDlg& Dlg() { return window.Dlg(); }
    Lines LogLines() { return testing_support::LogLines(window.Dlg().LogText()); }

    testing_support::TempDir dir;
    QtDispatcher dispatcher;
    SimulatedDevice device;
    std::vector<UpdateOutcome> outcomes;
    QtDialogWindow window;
};

// Hands the next modal dialog (a message box, the file dialog) to `answer` once it is up, from
// inside its own event loop. Gives up after a few seconds without one.
void AnswerNextModal(std::function<void(QWidget*)> answer, int triesLeft = 500) {
    QTimer::singleShot(10, qApp, [answer = std::move(answer), triesLeft]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            answer(modal);
        } else if (triesLeft > 0) {
            AnswerNextModal(std::move(answer), triesLeft - 1);
        }
    });
}

// Chooses `path` in the file dialog that "Open" brings up; an empty path cancels it.
void ChooseInFileDialog(const QString& path, QString* filter = nullptr) {
    AnswerNextModal([path, filter](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        if (chooser == nullptr) {
            ADD_FAILURE() << "not the file dialog: " << modal->metaObject()->className();
            modal->close();  // the test goes on instead of waiting for a user
            return;
        }
        if (filter != nullptr) *filter = chooser->nameFilters().join(';');
        // As the user's buttons do: through QDialog, whose accept the file dialog refines.
        QDialog* dialog = chooser;
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed into the name field, as a user would: selectFile leaves the field alone
        // while it has the focus, which it may or may not have by now.
        if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name->setText(path);
        } else {
            chooser->selectFile(path);
        }
        dialog->accept();
    });
}

TEST(DialogWindowStartUp, FirstShowPreparesFieldsBarAndLink) {
    QtRig rig;
    rig.Show();
    QtDialogWindow& w = rig.window;
    EXPECT_EQ(w.windowTitle(), "TRAVENQUORIDEX Update V1.0");
    EXPECT_EQ(w.IdentityField(IDC_VID)->text(), QString(build_config::kDefaultVendorId));
    EXPECT_EQ(w.IdentityField(IDC_PID)->text(), QString(build_config::kDefaultProductId));
    EXPECT_EQ(w.IdentityField(IDC_PVN)->text(), "0100");
    for (int id : {IDC_VID, IDC_PID, IDC_PVN}) {
        EXPECT_EQ(w.IdentityField(id)->maxLength(), 4) << id;
        EXPECT_FALSE(w.IdentityField(id)->isVisible()) << id;
    }
    CTextProgressCtrl& bar = w.ProgressBar();
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(bar.GetPos(), 0);
    EXPECT_EQ(bar.SetStep(1), 1);
    EXPECT_EQ(bar.BarWidth(200), 0);
    bar.SetPos(50);
    EXPECT_EQ(bar.BarWidth(200), 100) << "range 0 to 100";
    bar.SetPos(0);
    EXPECT_EQ(rig.LogLines(), (Lines{"Device Connected.", "Found the TRAVENQUORIDEX Device."}));
    EXPECT_EQ(QApplication::focusWidget(), w.OpenButton());
    // A second show does not bring the link up again.
    w.hide();
    rig.Show();
    EXPECT_EQ(rig.LogLines().size(), 2u);
}

TEST(DialogWindowLayout, ControlsStandWhereTheTemplatePutsThem) {
    QtRig rig;
    QtDialogWindow& w = rig.window;
    const QRect open = w.OpenButton()->geometry();
    const QRect update = w.UpdateButton()->geometry();
    const QRect exit = w.ExitButton()->geometry();
    const QRect log = w.LogBox()->geometry();
    const QRect bar = w.ProgressBar().geometry();
    const QRect client = w.rect();
    // One row of buttons, left to right, above the log, which stands above the bar.
    EXPECT_LT(open.right(), update.left());
    EXPECT_LT(update.right(), exit.left());
    EXPECT_LT(std::max({open.bottom(), update.bottom(), exit.bottom()}), log.top());
    EXPECT_LT(log.bottom(), bar.top());
    for (const QRect& r : {open, update, exit, log, bar}) EXPECT_TRUE(client.contains(r)) << r.x();
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed size";
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(w.OpenButton()->isDefault() || w.UpdateButton()->isDefault() ||
                 w.ExitButton()->isDefault());
    EXPECT_TRUE(w.LogBox()->isReadOnly());
}

TEST(DialogWindowOpen, FileDialogChoiceIsKeptAndLoggedCancelChangesNothing) {
    QtRig rig;
    rig.Show();
    const std::size_t before = rig.LogLines().size();
    ChooseInFileDialog(QString());
    rig.window.OpenButton()->click();
    EXPECT_TRUE(g_strUpdateFilePath.empty());
    EXPECT_EQ(rig.LogLines().size(), before);
    QString filter;
    const std::string path = rig.dir.File("UH1_a.led");  // need not exist
    ChooseInFileDialog(QString::fromStdString(path), &filter);
    rig.window.OpenButton()->click();
    EXPECT_EQ(filter, "Update File(*.led)");
    EXPECT_EQ(g_strUpdateFilePath, path);
    EXPECT_EQ(g_strUpdateFileName, "UH1_a.led");
    EXPECT_EQ(rig.LogLines().back(), "Open Update File: " + path);
    EXPECT_EQ(rig.LogLines().size(), before + 1);
}

TEST(DialogWindowField, RefusedIdentityIsWarnedAboutAndSelectedForMending) {
    QtRig rig;
    QString shown;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    AnswerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) {
            ADD_FAILURE() << "not a message box: " << modal->metaObject()->className();
            modal->close();
            return;
        }
        shown = box->text();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    QLineEdit* field = rig.window.IdentityField(IDC_PID);
    field->setText("xyz");
    std::atomic<std::uint32_t> target{0xBEEF};
    EXPECT_EQ(rig.Dlg().ParseHexField(IDC_PID, "产品ID(PID)输入格式错误。请重新输入。", &target),
              0);
    EXPECT_EQ(shown, "产品ID(PID)输入格式错误。请重新输入。");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(field->text(), "xyz");
    EXPECT_EQ(field->selectedText(), field->text());
    EXPECT_EQ(target.load(), 0xBEEFu);
}

struct EndCase {
    const char* name;
    std::function<void(QtDialogWindow&)> act;
    bool deviceClosed;
    int result;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class DialogWindowEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(DialogWindowEnds, ExitAndCloseBoxCloseTheDeviceEnterAndEscLeaveItOpen) {
    const EndCase& c = GetParam();
    QtRig rig;
    rig.window.setResult(-1);
    rig.Show();
    ASSERT_EQ(g_bDeviceFound.load(), 1);
    c.act(rig.window);
    QApplication::processEvents();
    EXPECT_FALSE(rig.window.isVisible());
    EXPECT_EQ(rig.window.result(), c.result);
    EXPECT_EQ(g_bDeviceFound.load(), c.deviceClosed ? 0 : 1);
    EXPECT_EQ(rig.device.OpenHandles(), c.deviceClosed ? 0u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DialogWindowEnds,
    ::testing::Values(EndCase{"ExitButton", [](QtDialogWindow& w) { w.ExitButton()->click(); },
                              true, QDialog::Rejected},
                      EndCase{"CloseBox", [](QtDialogWindow& w) { w.close(); }, true,
                              QDialog::Rejected},
                      EndCase{"Esc", [](QtDialogWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); },
                              false, QDialog::Rejected},
                      // Enter is OK only where no push button has the focus.
                      EndCase{"EnterInTheLog",
                              [](QtDialogWindow& w) {
                                  w.LogBox()->setFocus();
                                  QTest::keyClick(w.LogBox(), Qt::Key_Return);
                              },
                              false, QDialog::Accepted}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DialogWindowKeys, EnterPressesTheFocusedButton) {
    QtRig rig;
    rig.Show();
    rig.window.UpdateButton()->setFocus();
    QTest::keyClick(rig.window.UpdateButton(), Qt::Key_Return);
    EXPECT_TRUE(rig.window.isVisible()) << "the dialog goes on";
    EXPECT_EQ(rig.outcomes, std::vector<UpdateOutcome>{UpdateOutcome::NoFile});
    EXPECT_EQ(rig.LogLines().back(), "Select the Update file First!");
}

TEST(DialogWindowUpdate, UpdateButtonRunsTheWholeUpdateWithProgress) {
    QtRig rig;
    rig.Show();
    const auto image = PackRecords(testing_support::Firmware(3000), 60);
    const std::string file = rig.dir.Write("UH1_button.led", FormatUpdateText(image));
    ChooseInFileDialog(QString::fromStdString(file));
    rig.window.OpenButton()->click();
    ASSERT_EQ(g_strUpdateFilePath, file);
    QTest::mouseClick(rig.window.UpdateButton(), Qt::LeftButton);
    EXPECT_EQ(testing_support::FollowRestarts(rig.Dlg(), rig.dispatcher), UpdateOutcome::Succeeded);
    EXPECT_EQ(rig.device.AcceptedBytes(), image);
    CTextProgressCtrl& bar = rig.window.ProgressBar();
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.GetPos(), 100);
    EXPECT_EQ(bar.GetText(), "100%");
    EXPECT_GT(bar.PaintCount(), 10) << "the bar repainted as the records went out";
    EXPECT_EQ(testing_support::LinesAfterLast(rig.LogLines(), "Open Update File: ").back(),
              "The Target updates successfully!");
    // The box shows the same log, one line per entry.
    QString log = QString::fromStdString(rig.Dlg().LogText());
    EXPECT_EQ(rig.window.LogBox()->toPlainText(), log.replace("\r\n", "\n"));
}

TEST(DialogWindowLog, EntriesWithoutLineBreakContinueTheLineInTheBox) {
    QtRig rig;
    rig.Dlg().AppendLog("one", 0, 0);
    rig.Dlg().AppendLog("two", 0, 1);
    rig.Dlg().ShowMessage("该设备", 0, 1);
    EXPECT_EQ(rig.window.LogBox()->toPlainText(), "onetwo\n该设备\n");
}

}  // namespace
