// SPDX-License-Identifier: GPL-3.0-or-later
// The text progress control, judged by its pixels and its repaints.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>

#include "app/qt/TextProgressCtrl.h"
#include "tests/qt/ScreenPixels.h"

namespace {

// Drives the text progress control through its setters and checks the positions it returns, the
// pixels it draws and the number of times it paints. Each test builds a Rig, which sets the
// control up in a plain window. Render gives the picture the control would paint now, while
// OnScreen reads what the last paint left in the shown window, so a missed repaint appears as a
// difference between them. Tests that count paints show the window first and measure from a
// baseline. The bar is black on white, with pure red and blue text, so each pixel can be sorted by
// its channels.
const QColor kBar(0, 0, 0);
const QColor kBackground(255, 255, 255);
const QColor kOverBar(255, 0, 0);
const QColor kOverBackground(0, 0, 255);

struct Rig {
    explicit Rig(int width, int height = 24) : control(&window) {
        window.resize(width + 20, height + 20);
        control.setGeometry(10, 10, width, height);
        control.SetBarColor(kBar);
        control.SetBackgroundColor(kBackground);
        control.SetTextOverBarColor(kOverBar);
        control.SetTextOverBackgroundColor(kOverBackground);
        // An unattached control refuses SetPos and StepIt with -1, so the tests attach it before
        // they move it.
        control.Attach();
    }
    // Runs the loop once so that the paint caused by showing falls before a test takes its
    // baseline count.
    void Show() {
        window.show();
        QApplication::processEvents();
    }
    // Needs no Show: several tests compare pictures of a control whose window was never shown.
    QImage Picture() const { return control.Render(control.rect()); }
    // Declared before the control, so it is built first and destroyed last. In the other order the
    // window's destructor would delete its child, which is a member here and not a heap object.
    QWidget window;
    CTextProgressCtrl control;
};

// Columns of the picture whose row in the middle of the text... any row: the colour a column
// is filled with, ignoring text pixels.
int BarColumns(const QImage& image) {
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        // Only row 0 is sampled, and only exact black counts. ProgressFill hides the text first,
        // so no glyph can change the count.
        if (QColor(image.pixel(x, 0)) == kBar) ++columns;
    }
    return columns;
}

struct WidthCase {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores, unique in the suite.
    const char* name;
    int width, lower, upper, pos, bar;
};

void PrintTo(const WidthCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressBarWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(ProgressBarWidth, TruncatedShareOfTheWidth) {
    const WidthCase& c = GetParam();
    Rig rig(c.width);
    rig.control.SetRange(c.lower, c.upper);
    rig.control.SetPos(c.pos);
    // The share is width * (pos - lower) / (upper - lower) with the fraction dropped: 201 * 50 /
    // 100 is 100.5 and gives 100. An empty range gives 0. The result is not clamped: -20 gives -40
    // and 150 gives 300 on a width of 200.
    EXPECT_EQ(rig.control.BarWidth(c.width), c.bar);
}

INSTANTIATE_TEST_SUITE_P(Ranges, ProgressBarWidth,
                         ::testing::Values(WidthCase{"Half", 200, 0, 100, 50, 100},
                                           WidthCase{"HalfOfAnOddWidth", 201, 0, 100, 50, 100},
                                           WidthCase{"Start", 200, 0, 100, 0, 0},
                                           WidthCase{"End", 200, 0, 100, 100, 200},
                                           WidthCase{"ThirdTruncated", 200, 0, 100, 33, 66},
                                           WidthCase{"OffsetRange", 100, 10, 20, 15, 50},
                                           WidthCase{"EmptyRange", 200, 0, 0, 50, 0},
                                           // Reversed: worked out as usual.
                                           WidthCase{"ReversedRange", 200, 100, 0, 50, 100},
                                           WidthCase{"BelowTheRange", 200, 0, 100, -20, -40},
                                           WidthCase{"AboveTheRange", 200, 0, 100, 150, 300}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FillCase {
    int pos;
    int barColumns;
};

// The cases carry no name and are numbered by GoogleTest, so a failure is recognised by this text.
void PrintTo(const FillCase& c, std::ostream* os) {
    *os << "position " << c.pos;
}

class ProgressFill : public ::testing::TestWithParam<FillCase> {};

// No range is set, so the counts rest on the control starting with 0 to 100. BarWidth goes outside
// the control for -20 and 150, but the picture stops at its sides: 0 and 200 black columns.
TEST_P(ProgressFill, FillsEachSideAndClampsOutsideTheRange) {
    Rig rig(200);
    rig.control.SetTextVisible(0);
    rig.control.SetPos(GetParam().pos);
    EXPECT_EQ(BarColumns(rig.Picture()), GetParam().barColumns);
}

INSTANTIATE_TEST_SUITE_P(Positions, ProgressFill,
                         ::testing::Values(FillCase{0, 0}, FillCase{50, 100}, FillCase{100, 200},
                                           FillCase{-20, 0}, FillCase{150, 200}));

// Text pixels left of the edge are drawn in the over-bar colour, right of it in the
// over-background colour; a partial repaint agrees with the whole picture.
TEST(ProgressPicture, TextColourChangesExactlyAtTheBarEdge) {
    Rig rig(200, 30);
    // Wide enough to cross the bar's edge, which lies at x = 100 for position 50 on a width of
    // 200.
    rig.control.SetText("WWWWWWWWWWWWWWWW");
    rig.control.SetPos(50);
    const QImage full = rig.Picture();
    int redLeft = 0, blueLeft = 0, redRight = 0, blueRight = 0;
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x) {
            const QColor px(full.pixel(x, y));
            // The thresholds let in the blended shades at glyph edges. Plain bar and background
            // pixels match neither test: black has no channel above 40, white has none below it.
            const bool reddish = px.red() > 40 && px.blue() < 40 && !(px.green() > 200);
            const bool bluish = px.blue() > 40 && px.red() < 40 && !(px.green() > 200);
            (x < 100 ? redLeft : redRight) += reddish;
            (x < 100 ? blueLeft : blueRight) += bluish;
        }
    }
    // Text must be found on both sides first; otherwise the two zero counts below would also hold
    // for a picture without text.
    EXPECT_GT(redLeft, 0);
    EXPECT_GT(blueRight, 0);
    EXPECT_EQ(blueLeft, 0);
    EXPECT_EQ(redRight, 0);

    // Covers columns 90 to 114, so the cut straddles the edge at 100 and would show a bar or text
    // placed relative to the cut instead of the control.
    const QRect part(90, 5, 25, 20);
    EXPECT_EQ(rig.control.Render(part), full.copy(part));
}

TEST(ProgressPicture, PercentageWhenNoTextIsGiven) {
    struct Case {
        int pos;
        const char* text;
    };
    // The computed text is checked by drawing the expected text in a second control at the same
    // position. The percentage is not clamped, unlike the fill: -20 reads "-20%" over an empty
    // bar.
    for (const Case& c : {Case{0, "0%"}, Case{50, "50%"}, Case{100, "100%"}, Case{-20, "-20%"},
                          Case{150, "150%"}}) {
        Rig withText(200);
        withText.control.SetPos(c.pos);
        withText.control.SetText(c.text);
        Rig computed(200);
        computed.control.SetPos(c.pos);
        EXPECT_EQ(computed.Picture(), withText.Picture()) << c.text;
    }
    // Giving the empty text brings the percentage back.
    Rig rig(200);
    rig.control.SetPos(30);
    const QImage percent = rig.Picture();
    rig.control.SetText("busy");
    // Proves that the given text was drawn, so the equality after emptying it means a real return
    // to "30%".
    EXPECT_NE(rig.Picture(), percent);
    rig.control.SetText("");
    EXPECT_EQ(rig.Picture(), percent);
}

TEST(ProgressRepaint, OnlyWhenTheBarWidthChanges) {
    Rig rig(50);
    rig.Show();
    const int start = rig.control.PaintCount();
    rig.control.SetPos(50);  // 25 pixels
    // No events are processed in between: SetPos paints before it returns.
    EXPECT_EQ(rig.control.PaintCount(), start + 1);
    rig.control.SetText("new text");
    rig.control.SetPos(51);  // 25.5: still 25 pixels, the new text stays unseen
    EXPECT_EQ(rig.control.PaintCount(), start + 1);
    rig.control.SetPos(52);  // 26 pixels
    EXPECT_EQ(rig.control.PaintCount(), start + 2);
    rig.control.resize(60, 24);  // a size change forgets the last width
    // Lets any paint caused by the resize itself happen before the new baseline is taken.
    QApplication::processEvents();
    const int afterResize = rig.control.PaintCount();
    // The position is the same as before, yet it paints, because no earlier width is left to
    // compare with. The bar is now 60 * 52 / 100, truncated to 31 pixels.
    rig.control.SetPos(52);
    EXPECT_EQ(rig.control.PaintCount(), afterResize + 1);
}

// The setters that do not paint ask for a repaint instead, which the next pass of the loop
// makes: the screen then shows the new state. Given what they already hold, they ask for none.
struct InvalidateCase {
    const char* name;
    std::function<void(CTextProgressCtrl&)> before;  // the state the control starts from
    // Must alter the picture, since the test expects the screen to differ afterwards.
    std::function<void(CTextProgressCtrl&)> change;
    std::function<void(CTextProgressCtrl&)> again;  // the same value once more
};

void PrintTo(const InvalidateCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressInvalidate : public ::testing::TestWithParam<InvalidateCase> {};

TEST_P(ProgressInvalidate, TheNextPassShowsTheChange) {
    const InvalidateCase& c = GetParam();
    Rig rig(200, 30);
    rig.control.SetPos(50);
    // The starting state is set before the window is shown, so the first picture on the screen
    // already holds it.
    c.before(rig.control);
    rig.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    const QImage shown = qt_testing::OnScreen(rig.control, rig.control.rect());
    // The screen and a rendering must agree at the start, or a later difference could not be put
    // down to the change.
    ASSERT_EQ(shown, rig.Picture());

    c.change(rig.control);
    QApplication::processEvents();
    const QImage changed = qt_testing::OnScreen(rig.control, rig.control.rect());
    EXPECT_NE(changed, shown) << "still the old picture";
    EXPECT_EQ(changed, rig.Picture());

    const int paints = rig.control.PaintCount();
    c.again(rig.control);
    // A repaint that was asked for would only be counted once the loop runs, so the pass is needed
    // before comparing.
    QApplication::processEvents();
    EXPECT_EQ(rig.control.PaintCount(), paints);
}

// At namespace scope the lambdas below can use it without a capture, and OnSetText, which takes a
// pointer, has an object to point to.
const QString kBusy = QStringLiteral("busy");

// WindowTextGiven repeats its value through OnSetText, so the repeat reaches the control directly
// and not by way of Qt's title handling. A null pointer there stands for empty text, which turns
// "busy" back into the percentage.
INSTANTIATE_TEST_SUITE_P(
    Setters, ProgressInvalidate,
    ::testing::Values(
        InvalidateCase{"TextHidden", [](CTextProgressCtrl&) {},
                       [](CTextProgressCtrl& c) { c.SetTextVisible(0); },
                       [](CTextProgressCtrl& c) { c.SetTextVisible(0); }},
        InvalidateCase{"TextShownAgain", [](CTextProgressCtrl& c) { c.SetTextVisible(0); },
                       [](CTextProgressCtrl& c) { c.SetTextVisible(1); },
                       [](CTextProgressCtrl& c) { c.SetTextVisible(1); }},
        // The window text, as another program sets it: through the window system's copy.
        InvalidateCase{"WindowTextGiven", [](CTextProgressCtrl&) {},
                       [](CTextProgressCtrl& c) { c.setWindowTitle(kBusy); },
                       [](CTextProgressCtrl& c) { c.OnSetText(&kBusy); }},
        InvalidateCase{"WindowTextEmptied", [](CTextProgressCtrl& c) { c.SetText("busy"); },
                       [](CTextProgressCtrl& c) { c.OnSetText(nullptr); },
                       [](CTextProgressCtrl& c) { c.OnSetText(nullptr); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressRepaint, EmptyOrReversedRangeDrawsNothing) {
    for (auto [lower, upper] : {std::pair{0, 0}, std::pair{100, 0}}) {
        Rig rig(100);
        rig.control.SetRange(lower, upper);
        rig.Show();
        const int paints = rig.control.PaintCount();
        // The return value is the previous position, 0, and not an error: the call is accepted
        // even though nothing can be drawn.
        EXPECT_EQ(rig.control.SetPos(10), 0);
        // Forces a paint event at once; the count still stays, so it counts pictures drawn and not
        // events received.
        rig.control.repaint();
        EXPECT_EQ(rig.control.PaintCount(), paints);
    }
}

TEST(ProgressPosition, SetStepStepItOffsetPos) {
    Rig rig(100);
    // The setters and movers here return the value held before the call, so this first result
    // shows the initial step, 1.
    EXPECT_EQ(rig.control.SetStep(5), 1);
    EXPECT_EQ(rig.control.SetStep(1), 5);
    rig.control.SetPos(40);
    EXPECT_EQ(rig.control.SetPos(45), 40);
    EXPECT_EQ(rig.control.StepIt(), 45);
    EXPECT_EQ(rig.control.GetPos(), 46);
    EXPECT_EQ(rig.control.OffsetPos(-6), 46);
    EXPECT_EQ(rig.control.GetPos(), 40);
    // Past the upper bound it keeps counting.
    rig.control.SetStep(200);
    // Moves from 40 by 200 to 240, with no wrap back to the lower bound.
    rig.control.StepIt();
    EXPECT_EQ(rig.control.GetPos(), 240);

    CTextProgressCtrl unattached;
    // Without Attach the move is refused and the position stays at 0.
    EXPECT_EQ(unattached.SetPos(10), -1);
    EXPECT_EQ(unattached.StepIt(), -1);
    EXPECT_EQ(unattached.GetPos(), 0);
}

TEST(ProgressText, ReadThroughTheWindowTextInterface) {
    Rig rig(100);
    rig.control.SetText("100%");
    char buffer[8];
    // The size includes the terminating zero, and the result does not: 3 bytes hold "10" and the
    // zero.
    EXPECT_EQ(rig.control.GetWindowText(buffer, 3), 2);
    EXPECT_STREQ(buffer, "10");
    EXPECT_EQ(rig.control.GetWindowText(buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "100%");
    EXPECT_EQ(rig.control.GetWindowText(nullptr, 8), 0);
    EXPECT_EQ(rig.control.GetWindowText(buffer, 0), 0);
    rig.control.SetText("进度");  // three bytes a character: never cut inside one
    // Four bytes remain beside the terminator; the first character takes 3 and the second would
    // need 6, so the copy stops after one.
    EXPECT_EQ(rig.control.GetWindowText(buffer, 5), 3);
    EXPECT_STREQ(buffer, "进");

    // Setting the window text takes it over as the bar's text.
    rig.control.setWindowTitle("42%");
    // The title reaches the control's text within the call, without a pass of the loop.
    EXPECT_EQ(rig.control.GetText(), "42%");
    rig.control.setWindowTitle(QString());
    EXPECT_EQ(rig.control.GetText(), "");
}

}  // namespace
