// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog 102 as the resource script builds it: every control where the template puts it,
// in dialog units of the dialog's font, with its class, text and visibility; the system
// menu's About item; the icon; the state the start-up sequence leaves.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "WindowFixture.h"
#include "device/win32/Win32Text.h"

namespace {

struct ControlCase {
    int id;
    const wchar_t* className;
    const wchar_t* text;  // null: not looked at here (the log has its start-up lines)
    RECT units;           // x, y, width, height in dialog units
    bool visible;
    bool tabStop;
};

// Template order, which is also the order of the child windows.
const std::vector<ControlCase> kTemplate = {
    {1023, L"Button", L"Exit", {201, 7, 48, 21}, true, false},
    {1022, L"Button", L"Open", {33, 7, 54, 22}, true, true},
    {1030, L"Edit", nullptr, {13, 36, 264, 35}, true, true},
    {1001, L"Edit", L"F7E1", {53, 29, 28, 12}, false, false},
    {1002, L"Edit", L"7D1E", {137, 29, 27, 12}, false, false},
    {1021, L"Edit", L"0100", {220, 29, 27, 12}, false, false},
    {-1, L"Static", L"VID:", {35, 30, 16, 12}, false, false},
    {-1, L"Static", L"PID:", {121, 29, 17, 12}, false, false},
    {-1, L"Static", L"PVN:", {203, 29, 17, 12}, false, false},
    {1024, L"msctls_progress32", L"", {7, 77, 265, 16}, false, false},
    {1025, L"Button", L"Update", {121, 7, 46, 21}, true, true},
};

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

std::wstring TextOf(HWND hwnd) {
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return text;
}

RECT InClient(HWND parent, HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The dialog manager converts a control's position and its size each on its own: the right
// edge is the converted x plus the converted width.
RECT Pixels(HWND dialog, RECT units) {
    RECT converted = units;  // x, y, width, height, each scaled by itself
    MapDialogRect(dialog, &converted);
    return {converted.left, converted.top, converted.left + converted.right,
            converted.top + converted.bottom};
}

class DialogGeometry : public DialogOnSimulator {};

TEST_F(DialogGeometry, EveryControlStandsWhereTheTemplatePutsIt) {
    const HWND dialog = Window().Handle();
    ASSERT_NE(dialog, nullptr);
    std::vector<HWND> children;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        children.push_back(child);
    }
    ASSERT_EQ(children.size(), kTemplate.size());
    for (std::size_t i = 0; i < kTemplate.size(); ++i) {
        const ControlCase& want = kTemplate[i];
        const HWND child = children[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " (" + std::to_string(want.id) + ")");
        EXPECT_EQ(GetDlgCtrlID(child), want.id);
        EXPECT_EQ(CompareStringOrdinal(ClassOf(child).c_str(), -1, want.className, -1, TRUE),
                  CSTR_EQUAL);
        if (want.text != nullptr) {
            EXPECT_EQ(TextOf(child), want.text);
        }
        const RECT got = InClient(dialog, child);
        const RECT expected = Pixels(dialog, want.units);
        EXPECT_EQ(got.left, expected.left);
        EXPECT_EQ(got.top, expected.top);
        EXPECT_EQ(got.right, expected.right);
        EXPECT_EQ(got.bottom, expected.bottom);
        const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
        EXPECT_EQ((style & WS_VISIBLE) != 0, want.visible);
        EXPECT_EQ((style & WS_TABSTOP) != 0, want.tabStop);
        if (ClassOf(child) == L"Button") {
            EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON) << "no button is the default one";
        }
    }
}

TEST_F(DialogGeometry, TheDialogIs284By96UnitsWithItsCaptionAndIcon) {
    const HWND dialog = Window().Handle();
    RECT client{};
    GetClientRect(dialog, &client);
    const RECT expected = Pixels(dialog, {0, 0, 284, 96});
    EXPECT_EQ(client.right, expected.right);
    EXPECT_EQ(client.bottom, expected.bottom);
    EXPECT_EQ(TextOf(dialog), L"TRAVENQUORIDEX Update V1.0");
    EXPECT_NE(SendMessageW(dialog, WM_GETICON, ICON_BIG, 0), 0);
    const LONG_PTR style = GetWindowLongPtrW(dialog, GWL_STYLE);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_NE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
}

TEST_F(DialogGeometry, TheSystemMenuEndsWithASeparatorAndTheAboutItem) {
    const HMENU menu = GetSystemMenu(Window().Handle(), FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), 0x0010u);
    wchar_t text[128] = {};
    GetMenuStringW(menu, count - 1, text, 128, MF_BYPOSITION);
    EXPECT_STREQ(text, L"\u5173\u4E8E TRAVENQUORIDEX Update...");  // 关于 TRAVENQUORIDEX Update...
    MENUITEMINFOW separator{};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(menu, static_cast<UINT>(count - 2), TRUE, &separator));
    EXPECT_NE(separator.fType & MFT_SEPARATOR, 0u);
}

TEST_F(DialogGeometry, StartUpLeavesTheFieldsLimitedAndTheBarHidden) {
    Win32DialogWindow& window = Window();
    const HWND dialog = window.Handle();
    for (int id : {1001, 1002, 1021}) {
        EXPECT_EQ(SendDlgItemMessageW(dialog, id, EM_GETLIMITTEXT, 0, 0), 4) << id;
    }
    EXPECT_FALSE(window.ProgressBar().IsWindowVisible());
    EXPECT_EQ(window.ProgressBar().GetPos(), 0);
    // The window system keeps the template's text; the bar answers with its own, empty one.
    const HWND bar = GetDlgItem(dialog, 1024);
    EXPECT_EQ(GetWindowTextLengthW(bar), 9);  // "Progress1"
    EXPECT_EQ(TextOf(bar), L"");
    // The first search found the simulated device and asked for its version.
    const std::string log = window.Dlg().LogText();
    EXPECT_NE(log.find("Device Connected."), std::string::npos) << log;
    EXPECT_NE(log.find("Found the TRAVENQUORIDEX Device."), std::string::npos) << log;
}

}  // namespace
