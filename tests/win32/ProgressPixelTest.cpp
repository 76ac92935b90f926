// SPDX-License-Identifier: GPL-3.0-or-later
// The progress control's picture, pixel by pixel: the two fills, and the text whose colour
// changes exactly at the bar's edge, also when only a part of the control is repainted, and
// on the screen as in the off-screen picture; around them the one-pixel border the template
// asks for, drawn once, by the system or by the control.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "app/win32/Gdi.h"

namespace {

// Four colours that nothing else draws, so that each pixel tells which part it belongs to.
constexpr COLORREF kBar = RGB(200, 0, 0);
constexpr COLORREF kBackground = RGB(255, 255, 255);
constexpr COLORREF kTextOverBar = RGB(255, 255, 0);
constexpr COLORREF kTextOverBackground = RGB(0, 0, 200);
constexpr COLORREF kUntouched = RGB(1, 2, 3);

// A 32-bit picture the size of the control's client area, as a DC to draw on.
class Picture {
  public:
    Picture(int width, int height) : m_width(width), m_height(height), m_dc(nullptr) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        m_bits = static_cast<const std::uint32_t*>(bits);
        m_select = std::make_unique<SelectInto>(m_dc.get(), m_bitmap.get());
        RECT all{0, 0, width, height};
        GdiBrush brush(CreateSolidBrush(kUntouched));
        FillRect(m_dc.get(), &all, brush.get());
        GdiFlush();
    }
    HDC Dc() const { return m_dc.get(); }
    COLORREF At(int x, int y) const {
        GdiFlush();
        const std::uint32_t p = m_bits[y * m_width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

  private:
    int m_width;
    int m_height;
    MemoryDC m_dc;
    GdiBitmap m_bitmap;
    const std::uint32_t* m_bits = nullptr;
    std::unique_ptr<SelectInto> m_select;
};

class ProgressPixels : public DialogOnSimulator {
  protected:
    void SetUp() override {
        CTextProgressCtrl& bar = Window().ProgressBar();
        bar.SetBarColor(kBar);
        bar.SetBackgroundColor(kBackground);
        bar.SetTextOverBarColor(kTextOverBar);
        bar.SetTextOverBackgroundColor(kTextOverBackground);
        bar.ShowWindow(true);
        RECT client{};
        GetClientRect(bar.Handle(), &client);
        m_width = client.right;
        m_height = client.bottom;
        m_area = bar.BarArea();
        ASSERT_GT(m_area.right - m_area.left, 40);
    }
    // The control at `position` with the given text, drawn onto a fresh picture whose clip
    // box is `area` (the whole control when empty).
    std::unique_ptr<Picture> Render(int position, const std::string& text, RECT area = {}) {
        CTextProgressCtrl& bar = Window().ProgressBar();
        bar.SetText(text);
        bar.SetPos(position);
        auto picture = std::make_unique<Picture>(m_width, m_height);
        if (area.right > area.left) {
            IntersectClipRect(picture->Dc(), area.left, area.top, area.right, area.bottom);
        }
        bar.PaintTo(picture->Dc());
        return picture;
    }
    int m_width = 0;
    int m_height = 0;
    RECT m_area{};  // inside the border, where the control draws one
};

// Whether `c` is a blend of `a` and `b`, as the edges of smoothed letters are: every channel
// the same share of the way from a to b.
bool BlendOf(COLORREF c, COLORREF a, COLORREF b) {
    double share = -1;
    for (int shift : {0, 8, 16}) {
        const int from = (a >> shift) & 0xFF;
        const int to = (b >> shift) & 0xFF;
        const int got = (c >> shift) & 0xFF;
        if (got < std::min(from, to) || got > std::max(from, to)) return false;
        if (from == to) continue;
        const double s = static_cast<double>(got - from) / (to - from);
        if (share >= 0 && std::abs(s - share) > 0.05) return false;
        share = s;
    }
    return true;
}

TEST_F(ProgressPixels, AtZeroTheWholeControlIsBackgroundWithZeroPercentInTheTextColour) {
    const auto picture = Render(0, "");
    int text = 0;
    for (int y = m_area.top; y < m_area.bottom; ++y) {
        for (int x = m_area.left; x < m_area.right; ++x) {
            const COLORREF c = picture->At(x, y);
            ASSERT_TRUE(BlendOf(c, kBackground, kTextOverBackground))
                << x << "," << y << " is " << std::hex << c;
            text += c == kTextOverBackground;
        }
    }
    EXPECT_GT(text, 0) << "\"0%\" is drawn";
}

TEST_F(ProgressPixels, TheTextChangesColourExactlyAtTheBarsEdge) {
    // The same text all over the bar and all over the background gives each pixel's glyph:
    // half-way, every pixel left of the edge must be the first picture's, every pixel right
    // of it the second's.
    const std::string text = "WWWWWWWWWWWW";
    const auto overBar = Render(100, text);
    const auto overBackground = Render(0, text);
    const auto half = Render(50, text);
    const int width = m_area.right - m_area.left;
    const int edge = m_area.left + width / 2;
    EXPECT_EQ(Window().ProgressBar().BarWidth(width), width / 2);
    int textLeft = 0;
    int textRight = 0;
    for (int y = m_area.top; y < m_area.bottom; ++y) {
        for (int x = m_area.left; x < m_area.right; ++x) {
            const COLORREF want = x < edge ? overBar->At(x, y) : overBackground->At(x, y);
            ASSERT_EQ(half->At(x, y), want) << x << "," << y;
            textLeft += x < edge && want == kTextOverBar;
            textRight += x >= edge && want == kTextOverBackground;
        }
    }
    EXPECT_GT(textLeft, 0) << "the text reaches over the bar";
    EXPECT_GT(textRight, 0) << "and over the background";
}

TEST_F(ProgressPixels, APartialRepaintDrawsOnlyItsAreaAndSplitsTheTextAtTheSameEdge) {
    const std::string text = "WWWWWWWWWWWW";
    const auto whole = Render(50, text);
    // An area across the edge that starts neither at the left nor at the top.
    const RECT area{m_width / 2 - 17, 2, m_width / 2 + 23, m_height - 1};
    const auto part = Render(50, text, area);
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            const bool inside =
                x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            ASSERT_EQ(part->At(x, y), inside ? whole->At(x, y) : kUntouched) << x << "," << y;
        }
    }
}

TEST_F(ProgressPixels, WithoutTextOnlyTheFillsRemain) {
    Window().ProgressBar().SetTextVisible(FALSE);
    const auto picture = Render(50, "WWWW");
    const int edge = m_area.left + (m_area.right - m_area.left) / 2;
    for (int y = m_area.top; y < m_area.bottom; ++y) {
        for (int x = m_area.left; x < m_area.right; ++x) {
            ASSERT_EQ(picture->At(x, y), x < edge ? kBar : kBackground) << x << "," << y;
        }
    }
}

TEST_F(ProgressPixels, TheScreenShowsWhatTheControlPaints) {
    CTextProgressCtrl& bar = Window().ProgressBar();
    const auto expected = Render(37, "37%");
    const int paints = bar.PaintCount();
    // SetPos at a new width paints before it returns: no message loop runs here.
    bar.SetPos(63);
    bar.SetPos(37);
    EXPECT_GE(bar.PaintCount(), paints + 2);
    Picture screen(m_width, m_height);
    WindowDC window(bar.Handle());
    ASSERT_TRUE(BitBlt(screen.Dc(), 0, 0, m_width, m_height, window.get(), 0, 0, SRCCOPY));
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            ASSERT_EQ(screen.At(x, y), expected->At(x, y)) << x << "," << y;
        }
    }
}

// The border, as the screen shows it around the whole window: one pixel in the colour the
// system draws WS_BORDER in, then the bar or the background at once. Under Wine the dialog's
// progress bar has lost WS_BORDER and its client area is the whole window, so the control
// draws the border itself; with WS_BORDER given back, as Windows keeps it, the system draws it
// and the control must not draw a second one.
struct BorderCase {
    const char* name;
    bool systemBorder;
    int position;
    COLORREF inside;  // the ring just within the border
};

void PrintTo(const BorderCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressBorder : public ProgressPixels, public testing::WithParamInterface<BorderCase> {};

TEST_P(ProgressBorder, OnePixelAroundTheBarOnTheScreen) {
    const BorderCase& c = GetParam();
    CTextProgressCtrl& bar = Window().ProgressBar();
    const HWND hwnd = bar.Handle();
    if (c.systemBorder) {
        SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) | WS_BORDER);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    RECT frame{};
    RECT client{};
    GetWindowRect(hwnd, &frame);
    GetClientRect(hwnd, &client);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ASSERT_EQ(width - client.right, c.systemBorder ? 2 : 0) << "the system's frame around it";
    const COLORREF border = GetSysColor(COLOR_WINDOWFRAME);
    ASSERT_NE(border, GetSysColor(COLOR_BTNFACE))
        << "a border the dialog's own colour shows nothing";

    bar.SetText("");
    bar.SetPos(c.position);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    // The whole window, frame included, read from the screen through the dialog.
    const HWND dialog = GetParent(hwnd);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&frame), 2);
    Picture screen(width, height);
    WindowDC dialogDc(dialog);
    ASSERT_TRUE(
        BitBlt(screen.Dc(), 0, 0, width, height, dialogDc.get(), frame.left, frame.top, SRCCOPY));

    int wrongBorder = 0;
    int wrongInside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int ring = std::min({x, y, width - 1 - x, height - 1 - y});
            if (ring == 0) wrongBorder += screen.At(x, y) != border;
            if (ring == 1) wrongInside += screen.At(x, y) != c.inside;
        }
    }
    EXPECT_EQ(wrongBorder, 0) << "of " << 2 * (width + height) - 4 << " border pixels";
    EXPECT_EQ(wrongInside, 0) << "pixels just within the border";
}

INSTANTIATE_TEST_SUITE_P(WhoDrawsIt, ProgressBorder,
                         testing::Values(BorderCase{"TheControlAtZero", false, 0, kBackground},
                                         BorderCase{"TheControlFull", false, 100, kBar},
                                         BorderCase{"TheSystemAtZero", true, 0, kBackground},
                                         BorderCase{"TheSystemFull", true, 100, kBar}),
                         [](const testing::TestParamInfo<BorderCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
