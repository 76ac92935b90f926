// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog 102 as the user meets it in the Qt window: its layout in dialog units, the first show,
// "Open" through the file dialog, the keys and buttons that end it, an update through the
// "Update" button with the bar and the log box following, and the log's pixels.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BuildConfig.h"
#include "app/qt/QtDialogWindow.h"
#include "engine/UpdatePacker.h"
#include "tests/qt/QtRig.h"
#include "tests/qt/ScreenPixels.h"
#include "tests/support/Files.h"
#include "tests/support/LogLines.h"
#include "tests/support/UpdateRun.h"

namespace {

using qt_testing::AnswerNextModal;
using qt_testing::ChooseInFileDialog;
using qt_testing::InUpdateMode;
using qt_testing::OnScreen;
using qt_testing::QtRig;
using Lines = std::vector<std::string>;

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
    EXPECT_TRUE(rig.Dlg().UpdateFilePath().empty());
    EXPECT_EQ(rig.LogLines().size(), before);
    QString filter;
    const std::string path = rig.dir.File("UH1_a.led");  // need not exist
    ChooseInFileDialog(QString::fromStdString(path), &filter);
    rig.window.OpenButton()->click();
    EXPECT_EQ(filter, "Update File(*.led)");
    EXPECT_EQ(rig.Dlg().UpdateFilePath(), path);
    EXPECT_EQ(rig.Dlg().UpdateFileName(), "UH1_a.led");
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
    std::uint32_t target = 0xBEEF;
    EXPECT_EQ(rig.Dlg().ParseHexField(IDC_PID, LogLine::BadProductId, &target), 0);
    EXPECT_EQ(shown, "产品ID(PID)输入格式错误。请重新输入。");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(field->text(), "xyz");
    EXPECT_EQ(field->selectedText(), field->text());
    EXPECT_EQ(target, 0xBEEFu);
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
    ASSERT_EQ(rig.Dlg().Transport().DeviceFound(), 1);
    c.act(rig.window);
    QApplication::processEvents();
    EXPECT_FALSE(rig.window.isVisible());
    EXPECT_EQ(rig.window.result(), c.result);
    EXPECT_EQ(rig.Dlg().Transport().DeviceFound(), c.deviceClosed ? 0 : 1);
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
                      // Enter is OK only where neither a push button nor the log has the
                      // focus.
                      EndCase{"EnterWithNoControlFocused",
                              [](QtDialogWindow& w) {
                                  w.setFocus();
                                  QTest::keyClick(&w, Qt::Key_Return);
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
    ASSERT_EQ(rig.Dlg().UpdateFilePath(), file);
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

// A worker's line written while the window is idle reaches the box through Qt's loop; so does
// the next round's, and the one after.
TEST(DialogWindowLog, WorkerLinesReachTheBoxRoundAfterRound) {
    QtRig rig;
    rig.Show();
    for (int round = 1; round <= 3; ++round) {
        const std::string line = "worker line " + std::to_string(round);
        std::thread([&] { rig.Dlg().AppendLog(line, 0, 1); }).join();
        const QString log = QString::fromStdString(rig.Dlg().LogText()).replace("\r\n", "\n");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return rig.window.LogBox()->toPlainText() == log; }, 5000))
            << "round " << round << ": the log holds\n"
            << log.toStdString() << "the box shows\n"
            << rig.window.LogBox()->toPlainText().toStdString();
    }
}

// Each repaint that SetPos makes during the transfer draws the bar with the percentage that
// goes with it, because the text goes in first: after every accepted record the screen shows
// what the control would paint for its present text and position.
TEST(DialogWindowUpdate, EachStepOfTheBarShowsItsOwnPercentage) {
    QtRig rig(InUpdateMode());
    rig.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    const auto image = PackRecords(testing_support::Firmware(3000), 30);  // a percent a record
    rig.ChooseImage(image);
    CTextProgressCtrl& bar = rig.window.ProgressBar();
    std::vector<std::string> unseen;  // texts the screen did not show with their bar
    std::set<std::string> checked;
    rig.Dlg().SetProgressObserver([&](std::uint32_t, std::uint32_t) {
        // At 0% the bar has only just been shown: it first paints with the next pass of the
        // loop, not with a SetPos.
        if (bar.GetPos() == 0) return;
        const QRect client = bar.ClientRect();
        if (OnScreen(bar, client) != bar.Render(client)) unseen.push_back(bar.GetText());
        checked.insert(bar.GetText());
    });
    EXPECT_EQ(testing_support::RunUpdateToEnd(rig.Dlg(), rig.dispatcher), UpdateOutcome::Succeeded);
    EXPECT_EQ(unseen, std::vector<std::string>{});
    EXPECT_GE(checked.size(), 90u);
    EXPECT_EQ(bar.GetText(), "100%");
    EXPECT_EQ(OnScreen(bar, bar.ClientRect()), bar.Render(bar.ClientRect()));
}

// Enter and Esc with the focus on each control that can take it, and on none. Enter presses a
// focused push button (it is the default button while it has the focus); the log box takes it
// itself (ES_WANTRETURN) and, being read-only, does nothing with it; with no control focused
// it is OK. Esc is Cancel everywhere. OK and Cancel leave the device open; "Exit" closes it.
struct KeyCase {
    const char* name;
    QWidget* (*focus)(QtDialogWindow&);
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool fileDialog;  // the file dialog came up, and the window goes on
    bool updated;     // the update procedure ran, and the window goes on
    bool ends;
    int result;  // when it ends
    bool deviceClosed;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

QWidget* OpenOf(QtDialogWindow& w) {
    return w.OpenButton();
}
QWidget* UpdateOf(QtDialogWindow& w) {
    return w.UpdateButton();
}
QWidget* ExitOf(QtDialogWindow& w) {
    return w.ExitButton();
}
QWidget* LogOf(QtDialogWindow& w) {
    return w.LogBox();
}
QWidget* NoControlOf(QtDialogWindow& w) {
    return &w;
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kKeypad = Qt::KeypadModifier;

class DialogWindowKeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DialogWindowKeyTable, EnterPressesTheFocusedButtonElseOkEscIsCancel) {
    const KeyCase& c = GetParam();
    QtRig rig;
    rig.window.setResult(-1);
    rig.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window));
    ASSERT_EQ(rig.device.OpenHandles(), 2u);
    const Lines before = rig.LogLines();
    QWidget* target = c.focus(rig.window);
    target->setFocus();
    ASSERT_TRUE(target->hasFocus());

    QString modal;  // whatever modal comes up is recorded and dismissed
    QObject watch;
    AnswerNextModal(
        [&](QWidget* m) {
            modal = QString::fromUtf8(m->metaObject()->className());
            if (auto* dialog = qobject_cast<QDialog*>(m)) {
                dialog->reject();
            } else {
                m->close();
            }
        },
        &watch);
    QTest::keyClick(target, c.key, c.modifiers);
    QApplication::processEvents();

    EXPECT_EQ(modal, c.fileDialog ? QStringLiteral("QFileDialog") : QString());
    EXPECT_EQ(rig.outcomes, c.updated ? std::vector<UpdateOutcome>{UpdateOutcome::NoFile}
                                      : std::vector<UpdateOutcome>{});
    EXPECT_EQ(rig.window.isVisible(), !c.ends);
    if (c.ends) {
        EXPECT_EQ(rig.window.result(), c.result);
    }
    EXPECT_EQ(rig.device.OpenHandles(), c.deviceClosed ? 0u : 2u);
    EXPECT_EQ(rig.Dlg().Transport().DeviceFound(), c.deviceClosed ? 0 : 1);
    if (!c.updated) {
        EXPECT_EQ(rig.LogLines(), before) << "nothing to log";
    }
}

constexpr int kOk = QDialog::Accepted;
constexpr int kCancel = QDialog::Rejected;

INSTANTIATE_TEST_SUITE_P(
    FocusAndKey, DialogWindowKeyTable,
    ::testing::Values(
        // name, focus, key, modifiers, file dialog, update, ends, result, device closed
        KeyCase{"EnterOnOpen", OpenOf, Qt::Key_Return, kNone, true, false, false, 0, false},
        KeyCase{"KeypadEnterOnOpen", OpenOf, Qt::Key_Enter, kKeypad, true, false, false, 0, false},
        KeyCase{"EnterOnUpdate", UpdateOf, Qt::Key_Return, kNone, false, true, false, 0, false},
        KeyCase{"EnterOnExit", ExitOf, Qt::Key_Return, kNone, false, false, true, kCancel, true},
        KeyCase{"EnterInTheLog", LogOf, Qt::Key_Return, kNone, false, false, false, 0, false},
        KeyCase{"KeypadEnterInTheLog", LogOf, Qt::Key_Enter, kKeypad, false, false, false, 0,
                false},
        KeyCase{"EnterOnNoControl", NoControlOf, Qt::Key_Return, kNone, false, false, true, kOk,
                false},
        KeyCase{"KeypadEnterOnNoControl", NoControlOf, Qt::Key_Enter, kKeypad, false, false, true,
                kOk, false},
        KeyCase{"EscOnOpen", OpenOf, Qt::Key_Escape, kNone, false, false, true, kCancel, false},
        KeyCase{"EscOnUpdate", UpdateOf, Qt::Key_Escape, kNone, false, false, true, kCancel, false},
        KeyCase{"EscOnExit", ExitOf, Qt::Key_Escape, kNone, false, false, true, kCancel, false},
        KeyCase{"EscInTheLog", LogOf, Qt::Key_Escape, kNone, false, false, true, kCancel, false},
        KeyCase{"EscOnNoControl", NoControlOf, Qt::Key_Escape, kNone, false, false, true, kCancel,
                false}),
    [](const auto& info) { return std::string(info.param.name); });

// The dialog's base units, as the platform works them out for a dialog font: a horizontal unit
// is a quarter of the average width of the Latin letters (rounded), a vertical unit an eighth
// of the character height.
struct BaseUnits {
    int x, y;
};

BaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, fm.height()};
}

// Dialog units to pixels, rounded to the nearest pixel.
int Pixels(int units, int base, int perBase) {
    return static_cast<int>(std::lround(static_cast<double>(units) * base / perBase));
}

struct PlaceCase {
    const char* name;
    std::function<QWidget*(QtDialogWindow&)> control;
    int x, y, cx, cy;  // dialog units, as template 102 gives them
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

QWidget* LabelOf(QtDialogWindow& w, const char* text) {
    for (QLabel* label : w.findChildren<QLabel*>()) {
        if (label->text() == QLatin1String(text)) return label;
    }
    return nullptr;
}

class DialogWindowPlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(DialogWindowPlaces, TemplateRectangleRoundedToPixels) {
    const PlaceCase& c = GetParam();
    QtRig rig;
    QWidget* control = c.control(rig.window);
    ASSERT_NE(control, nullptr);
    const BaseUnits base = BaseUnitsOf(rig.window.font());
    EXPECT_EQ(control->geometry(), QRect(Pixels(c.x, base.x, 4), Pixels(c.y, base.y, 8),
                                         Pixels(c.cx, base.x, 4), Pixels(c.cy, base.y, 8)))
        << "base units " << base.x << " x " << base.y;
}

INSTANTIATE_TEST_SUITE_P(
    Template102, DialogWindowPlaces,
    ::testing::Values(
        PlaceCase{"Exit", ExitOf, 201, 7, 48, 21}, PlaceCase{"Open", OpenOf, 33, 7, 54, 22},
        PlaceCase{"Log", LogOf, 13, 36, 264, 35},
        PlaceCase{"VidField", [](QtDialogWindow& w) { return w.IdentityField(IDC_VID); }, 53, 29,
                  28, 12},
        PlaceCase{"PidField", [](QtDialogWindow& w) { return w.IdentityField(IDC_PID); }, 137, 29,
                  27, 12},
        PlaceCase{"PvnField", [](QtDialogWindow& w) { return w.IdentityField(IDC_PVN); }, 220, 29,
                  27, 12},
        PlaceCase{"VidLabel", [](QtDialogWindow& w) { return LabelOf(w, "VID:"); }, 35, 30, 16, 12},
        PlaceCase{"PidLabel", [](QtDialogWindow& w) { return LabelOf(w, "PID:"); }, 121, 29, 17,
                  12},
        PlaceCase{"PvnLabel", [](QtDialogWindow& w) { return LabelOf(w, "PVN:"); }, 203, 29, 17,
                  12},
        PlaceCase{"Progress", [](QtDialogWindow& w) -> QWidget* { return &w.ProgressBar(); }, 7, 77,
                  265, 16},
        PlaceCase{"Update", UpdateOf, 121, 7, 46, 21}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole window, frame included, stands in the middle of the screen's work area, wherever
// it was put before (as a window manager puts a new window where it likes), and its client
// area is the template's 284 x 96 units.
TEST(DialogWindowLayout, CentredOnTheScreenFrameIncluded) {
    QtRig rig;
    rig.window.move(0, 0);
    rig.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    QApplication::processEvents();  // the second look, once the frame is known
    const BaseUnits base = BaseUnitsOf(rig.window.font());
    EXPECT_EQ(rig.window.size(), QSize(Pixels(284, base.x, 4), Pixels(96, base.y, 8)));
    const QRect frame = rig.window.frameGeometry();
    const QRect work = rig.window.screen()->availableGeometry();
    EXPECT_LE(std::abs(frame.center().x() - work.center().x()), 1)
        << frame.x() << "," << frame.y() << " in " << work.width() << "x" << work.height();
    EXPECT_LE(std::abs(frame.center().y() - work.center().y()), 1)
        << frame.x() << "," << frame.y() << " in " << work.width() << "x" << work.height();
}

// The progress bar has a one-pixel border (WS_BORDER), so that an empty bar still shows where
// it is; the bar and its text keep to the area inside it.
TEST(DialogWindowProgress, OnePixelBorderAroundTheBar) {
    QtRig rig;
    rig.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    CTextProgressCtrl& bar = rig.window.ProgressBar();
    bar.SetTextVisible(0);
    bar.ShowWindow(true);
    bar.SetPos(50);
    QApplication::processEvents();
    const QImage shot = OnScreen(bar, bar.rect());
    ASSERT_FALSE(shot.isNull());
    const QRect client = bar.ClientRect();
    EXPECT_EQ(client, bar.rect().adjusted(1, 1, -1, -1));

    const QRgb border = bar.palette().color(QPalette::WindowText).rgb();
    int wrongBorder = 0;
    for (int x = 0; x < shot.width(); ++x) {
        wrongBorder += shot.pixel(x, 0) != border;
        wrongBorder += shot.pixel(x, shot.height() - 1) != border;
    }
    for (int y = 0; y < shot.height(); ++y) {
        wrongBorder += shot.pixel(0, y) != border;
        wrongBorder += shot.pixel(shot.width() - 1, y) != border;
    }
    EXPECT_EQ(wrongBorder, 0);

    // Half of the width inside the border, from the inside's left edge.
    const int filled = client.width() / 2;
    int wrongFill = 0;
    for (int y = client.top(); y <= client.bottom(); ++y) {
        for (int x = client.left(); x <= client.right(); ++x) {
            const QColor want =
                x < client.left() + filled ? bar.GetBarColor() : bar.GetBackgroundColor();
            wrongFill += shot.pixel(x, y) != want.rgb();
        }
    }
    EXPECT_EQ(wrongFill, 0);
}

// Every character of a log line is legible in the box: the Song face draws "_" low, below its
// own line, where nothing may cover it. Judged by the ink in the character's own columns,
// between the top of its line and the top of the next; a space there has none.
struct LegibleCase {
    const char* name;
    const char* fileName;
    int index;  // the character judged, within the file name
    bool ink;
};

void PrintTo(const LegibleCase& c, std::ostream* os) {
    *os << c.name;
}

class DialogWindowLegible : public ::testing::TestWithParam<LegibleCase> {};

TEST_P(DialogWindowLegible, CharacterOfTheFileNameShowsInTheLogBox) {
    const LegibleCase& c = GetParam();
    QtRig rig;
    rig.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    rig.Dlg().ChooseUpdateFile(rig.dir.File(c.fileName));
    rig.Dlg().ShowMessage("Select the Update file First!", 1, 1);  // a line below it
    QApplication::processEvents();

    QTextEdit* box = rig.window.LogBox();
    QTextDocument* document = box->document();
    QTextBlock block = document->begin();
    while (block.isValid() && !block.text().startsWith(QStringLiteral("Open Update File: "))) {
        block = block.next();
    }
    ASSERT_TRUE(block.isValid());
    const int at = static_cast<int>(block.text().indexOf(QString::fromUtf8(c.fileName))) + c.index;
    ASSERT_GE(at, c.index);
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout->lineForTextPosition(at);
    ASSERT_TRUE(line.isValid());
    const QRectF blockArea = document->documentLayout()->blockBoundingRect(block);
    const qreal top = blockArea.top() + line.y();
    qreal nextTop = 0;
    if (line.lineNumber() + 1 < layout->lineCount()) {
        nextTop = blockArea.top() + layout->lineAt(line.lineNumber() + 1).y();
    } else {
        const QTextBlock next = block.next();
        ASSERT_TRUE(next.isValid());
        nextTop = document->documentLayout()->blockBoundingRect(next).top() +
                  next.layout()->lineAt(0).y();
    }
    // The line at the top of the box, wherever the wrapping put it; then document to
    // viewport, as the box scrolls its document under the viewport.
    box->verticalScrollBar()->setValue(static_cast<int>(std::floor(top)));
    QApplication::processEvents();
    const QPoint scroll(box->horizontalScrollBar()->value(), box->verticalScrollBar()->value());
    const QRect band =
        QRect(QPoint(static_cast<int>(std::ceil(blockArea.left() + line.cursorToX(at))) + 1,
                     static_cast<int>(std::floor(top))),
              QPoint(static_cast<int>(std::floor(blockArea.left() + line.cursorToX(at + 1))) - 2,
                     static_cast<int>(std::ceil(nextTop)) - 1))
            .translated(-scroll);
    ASSERT_TRUE(band.isValid());
    ASSERT_TRUE(box->viewport()->rect().contains(band)) << "the line is out of view";
    const QImage shot = OnScreen(*box->viewport(), band);
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) dark += qt_testing::IsDark(shot.pixel(x, y));
    }
    EXPECT_EQ(dark > 0, c.ink) << dark << " dark pixels in " << band.width() << " x "
                               << band.height();
}

INSTANTIATE_TEST_SUITE_P(FileNames, DialogWindowLegible,
                         ::testing::Values(LegibleCase{"Underscore", "UH1_sample.led", 3, true},
                                           // The same measure finds nothing where nothing is drawn.
                                           LegibleCase{"Space", "UH1 sample.led", 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
