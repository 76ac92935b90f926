// The main dialog as the user meets it: start-up, "Open", the ways out, and an update
// through the "Update" button.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "SimFixture.h"

namespace {

using testing_support::RunEventsUntil;
using testing_support::SimRig;

TEST(DialogStartUp, FirstShowPreparesFieldsBarAndLink) {
    SimRig rig;
    rig.dialog->show();
    QApplication::processEvents();
    EXPECT_EQ(rig.dialog->windowTitle(), "TRAVENQUORIDEX Update V1.0");
    EXPECT_EQ(rig.dialog->IdentityField(IDC_VID)->text(), QString(build_config::kDefaultVendorId));
    EXPECT_EQ(rig.dialog->IdentityField(IDC_PID)->text(), QString(build_config::kDefaultProductId));
    EXPECT_EQ(rig.dialog->IdentityField(IDC_PVN)->text(), "0100");
    for (int id : {IDC_VID, IDC_PID, IDC_PVN}) {
        EXPECT_EQ(rig.dialog->IdentityField(id)->maxLength(), 4);
        EXPECT_FALSE(rig.dialog->IdentityField(id)->isVisible());
    }
    CTextProgressCtrl& bar = rig.dialog->m_progress;
    EXPECT_FALSE(bar.isVisible());
    EXPECT_EQ(bar.GetPos(), 0);
    EXPECT_EQ(bar.SetStep(1), 1);
    EXPECT_EQ(bar.BarWidth(200), 0);
    bar.SetPos(50);
    EXPECT_EQ(bar.BarWidth(200), 100) << "range 0 to 100";
    bar.SetPos(0);
    EXPECT_EQ(rig.Lines(), (QStringList{"Device Connected.", "Found the TRAVENQUORIDEX Device."}));
    EXPECT_EQ(QApplication::focusWidget(), rig.dialog->OpenButton());
    // A second show does not bring the link up again.
    rig.dialog->hide();
    rig.dialog->show();
    QApplication::processEvents();
    EXPECT_EQ(rig.Lines().size(), 2);
}

TEST(DialogLayout, ControlsStandWhereTheTemplatePutsThem) {
    SimRig rig;
    const QRect open = rig.dialog->OpenButton()->geometry();
    const QRect update = rig.dialog->UpdateButton()->geometry();
    const QRect exit = rig.dialog->ExitButton()->geometry();
    const QRect log = rig.dialog->LogBox()->geometry();
    const QRect bar = rig.dialog->m_progress.geometry();
    const QRect client = rig.dialog->rect();
    // One row of buttons, left to right, above the log, which stands above the bar.
    EXPECT_LT(open.right(), update.left());
    EXPECT_LT(update.right(), exit.left());
    EXPECT_LT(std::max({open.bottom(), update.bottom(), exit.bottom()}), log.top());
    EXPECT_LT(log.bottom(), bar.top());
    for (const QRect& r : {open, update, exit, log, bar}) EXPECT_TRUE(client.contains(r)) << r.x();
    EXPECT_EQ(rig.dialog->minimumSize(), rig.dialog->maximumSize()) << "fixed size";
    EXPECT_FALSE(rig.dialog->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(rig.dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(rig.dialog->OpenButton()->isDefault() || rig.dialog->UpdateButton()->isDefault() ||
                 rig.dialog->ExitButton()->isDefault());
    EXPECT_TRUE(rig.dialog->LogBox()->isReadOnly());
}

TEST(DialogOpen, ChosenFileIsKeptAndLoggedCancelChangesNothing) {
    SimRig rig;
    rig.Start();
    QString answer;
    rig.dialog->SetFileChooser([&answer] { return answer; });
    const qsizetype before = rig.Lines().size();
    answer.clear();  // the file dialog was cancelled
    rig.dialog->OpenButton()->click();
    EXPECT_TRUE(g_strUpdateFilePath.isEmpty());
    EXPECT_EQ(rig.Lines().size(), before);
    for (const QString& name : {QStringLiteral("UH1_a.led"), QStringLiteral("UH1_b.led")}) {
        answer = rig.dir.filePath(name);  // need not exist
        rig.dialog->OpenButton()->click();
        EXPECT_EQ(g_strUpdateFilePath, answer);
        EXPECT_EQ(g_strUpdateFileName, name);
        EXPECT_EQ(rig.Lines().last(), "Open Update File: " + answer);
    }
    EXPECT_EQ(rig.Lines().size(), before + 2);
}

TEST(DialogEnds, ExitAndCloseBoxCloseTheDeviceEnterAndEscLeaveItOpen) {
    struct Case {
        const char* name;
        std::function<void(CMyUsbHidTestAppDlg&)> act;
        bool deviceClosed;
        int result;
    };
    for (const Case& c : {
             Case{"Exit", [](CMyUsbHidTestAppDlg& d) { d.ExitButton()->click(); }, true,
                  QDialog::Rejected},
             Case{"close box", [](CMyUsbHidTestAppDlg& d) { d.close(); }, true, QDialog::Rejected},
             Case{"Esc", [](CMyUsbHidTestAppDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false,
                  QDialog::Rejected},
             Case{"Enter", [](CMyUsbHidTestAppDlg& d) { QTest::keyClick(&d, Qt::Key_Return); },
                  false, QDialog::Accepted},
         }) {
        SimRig rig;
        rig.dialog->setResult(-1);
        rig.dialog->show();
        QApplication::processEvents();
        ASSERT_EQ(g_bDeviceFound.load(), 1) << c.name;
        c.act(*rig.dialog);
        QApplication::processEvents();
        EXPECT_FALSE(rig.dialog->isVisible()) << c.name;
        EXPECT_EQ(rig.dialog->result(), c.result) << c.name;
        EXPECT_EQ(g_bDeviceFound.load(), c.deviceClosed ? 0 : 1) << c.name;
        EXPECT_EQ(rig.device.OpenHandles(), c.deviceClosed ? 0u : 2u) << c.name;
    }
}

TEST(DialogUpdate, UpdateButtonRunsTheWholeUpdateWithProgress) {
    SimRig rig;
    rig.dialog->show();
    QApplication::processEvents();
    const auto image = PackRecords(testing_support::Firmware(3000), 60);
    rig.dialog->SetFileChooser([&] {
        QFile f(rig.dir.filePath("UH1_button.led"));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::fromStdString(FormatUpdateText(image)));
        return f.fileName();
    });
    rig.dialog->OpenButton()->click();
    QTest::mouseClick(rig.dialog->UpdateButton(), Qt::LeftButton);
    ASSERT_TRUE(RunEventsUntil([&] {
        return !rig.outcomes.empty() && rig.outcomes.back() != UpdateOutcome::RestartPending;
    }));
    EXPECT_EQ(rig.outcomes.back(), UpdateOutcome::Succeeded);
    EXPECT_EQ(rig.device.AcceptedBytes(), image);
    CTextProgressCtrl& bar = rig.dialog->m_progress;
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(bar.GetPos(), 100);
    EXPECT_EQ(bar.GetText(), "100%");
    EXPECT_GT(bar.PaintCount(), 10) << "the bar repainted as the records went out";
    EXPECT_EQ(rig.LinesSinceOpen().last(), "The Target updates successfully!");
    // The box shows the same log, one line per entry.
    EXPECT_EQ(rig.dialog->LogBox()->toPlainText(),
              QString(rig.dialog->LogText()).replace("\r\n", "\n"));
}

}  // namespace
