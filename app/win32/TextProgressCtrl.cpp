// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/TextProgressCtrl.h"

#include <cmath>
#include <cwchar>

#include "app/win32/Gdi.h"
#include "app/win32/OffscreenDC.h"
#include "device/win32/Win32Text.h"
#include "dialog/ProgressGeometry.h"

namespace {

constexpr wchar_t kSelfProperty[] = L"TravenquoridexTextProgressCtrl";

void FillSolidRect(HDC dc, const RECT& rect, COLORREF colour) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) return;
    GdiBrush brush(CreateSolidBrush(colour));
    FillRect(dc, &rect, brush.get());
}

}  // namespace

CTextProgressCtrl::CTextProgressCtrl()
    // Read once: a later change of the system colours does not reach an existing control.
    : m_crBar(GetSysColor(COLOR_HIGHLIGHT)),
      m_crBackground(GetSysColor(COLOR_WINDOW)),
      m_crTextOverBackground(GetSysColor(COLOR_HIGHLIGHT)),
      m_crTextOverBar(GetSysColor(COLOR_WINDOW)) {}

CTextProgressCtrl::~CTextProgressCtrl() {
    Unsubclass();
}

bool CTextProgressCtrl::SubclassWindow(HWND hwnd) {
    if (m_hwnd != nullptr || !IsWindow(hwnd)) return false;
    m_hwnd = hwnd;
    SetPropW(hwnd, kSelfProperty, this);
    m_baseProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc)));
    return true;
}

void CTextProgressCtrl::Unsubclass() {
    if (m_hwnd == nullptr) return;
    if (IsWindow(m_hwnd)) {
        SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_baseProc));
        RemovePropW(m_hwnd, kSelfProperty);
    }
    m_hwnd = nullptr;
}

LRESULT CALLBACK CTextProgressCtrl::WindowProc(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    auto* self = static_cast<CTextProgressCtrl*>(GetPropW(hwnd, kSelfProperty));
    if (self == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        const WNDPROC base = self->m_baseProc;
        self->Unsubclass();
        return CallWindowProcW(base, hwnd, message, wParam, lParam);
    }
    return self->OnMessage(message, wParam, lParam);
}

LRESULT CTextProgressCtrl::CallBase(UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(m_baseProc, m_hwnd, message, wParam, lParam);
}

LRESULT CTextProgressCtrl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            // The paint handler covers every pixel: erasing first would only flicker.
            return TRUE;
        case WM_PAINT:
            OnPaint();
            return 0;
        case WM_SIZE:
            CallBase(message, wParam, lParam);
            m_nLastBarWidth = -1;
            return 0;
        case WM_SETTEXT:
            return OnSetText(wParam, lParam);
        case WM_GETTEXT:
            return OnGetText(wParam, lParam);
        default:
            return CallBase(message, wParam, lParam);
    }
}

void CTextProgressCtrl::SetRange(int nLower, int nUpper) {
    m_nLower = nLower;
    m_nUpper = nUpper;
}

int CTextProgressCtrl::SetStep(int nStep) {
    const int previous = m_nStep;
    m_nStep = nStep;
    return previous;
}

double CTextProgressCtrl::Fraction() const {
    return ProgressFraction(m_nPosition, m_nLower, m_nUpper);
}

int CTextProgressCtrl::BarWidth(int width) const {
    return ProgressBarWidth(width, Fraction());
}

bool CTextProgressCtrl::DrawsOwnBorder() const {
    if (!m_bBorder) return false;
    RECT window{};
    RECT client{};
    GetWindowRect(m_hwnd, &window);
    GetClientRect(m_hwnd, &client);
    // Asked each time: the frame is the system's, and a style change may bring it back.
    return window.right - window.left == client.right &&
           window.bottom - window.top == client.bottom;
}

RECT CTextProgressCtrl::BarArea() const {
    RECT area{};
    if (m_hwnd == nullptr) return area;
    GetClientRect(m_hwnd, &area);
    if (DrawsOwnBorder()) InflateRect(&area, -1, -1);
    return area;
}

int CTextProgressCtrl::SetPos(int nPos) {
    if (m_hwnd == nullptr || !IsWindow(m_hwnd)) return -1;
    const int previous = m_nPosition;
    m_nPosition = nPos;
    const RECT area = BarArea();
    const int bar = BarWidth(area.right - area.left);
    if (bar != m_nLastBarWidth) {
        m_nLastBarWidth = bar;
        // Painted before returning: while an update runs the dialog thread serves no queued
        // paint request, and this is what moves the bar.
        RedrawWindow(m_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return previous;
}

void CTextProgressCtrl::SetText(std::string strText) {
    m_strBarText = Utf8ToWide(strText);
}

std::string CTextProgressCtrl::GetText() const {
    return WideToUtf8(m_strBarText);
}

void CTextProgressCtrl::SetTextVisible(BOOL bVisible) {
    if (m_hwnd != nullptr && IsWindow(m_hwnd) && bVisible != m_bTextVisible) {
        InvalidateRect(m_hwnd, nullptr, TRUE);
    }
    m_bTextVisible = bVisible;
}

void CTextProgressCtrl::ShowWindow(bool show) {
    if (m_hwnd != nullptr) ::ShowWindow(m_hwnd, show ? SW_SHOW : SW_HIDE);
}

bool CTextProgressCtrl::IsWindowVisible() const {
    return m_hwnd != nullptr && (GetWindowLongPtrW(m_hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

std::wstring CTextProgressCtrl::DisplayText() const {
    if (!m_strBarText.empty()) return m_strBarText;
    const std::string percent = ProgressPercentText(Fraction());
    return {percent.begin(), percent.end()};  // digits, a sign and '%': ASCII
}

void CTextProgressCtrl::OnPaint() {
    // EndPaint validates the area also when an empty or reversed range draws nothing.
    PaintDC paint(m_hwnd);
    if (m_nLower >= m_nUpper) return;
    ++m_nPaints;
    PaintTo(paint.get());
}

void CTextProgressCtrl::PaintTo(HDC target) const {
    if (m_nLower >= m_nUpper) return;
    const RECT client = BarArea();
    COffscreenDC offscreen(target);
    const HDC dc = offscreen.Dc();

    RECT bar = client;
    bar.right = client.left + BarWidth(client.right - client.left);
    RECT rest = client;
    rest.left = bar.right;
    // Outside the range one rectangle is empty or reversed and the other covers everything.
    FillSolidRect(dc, bar, m_crBar);
    FillSolidRect(dc, rest, m_crBackground);
    if (DrawsOwnBorder()) {
        // In the colour the system draws WS_BORDER in.
        RECT edge{};
        GetClientRect(m_hwnd, &edge);
        FrameRect(dc, &edge, GetSysColorBrush(COLOR_WINDOWFRAME));
    }
    if (!m_bTextVisible) return;

    // The text twice over the whole control, each copy clipped to one part: its colour
    // changes exactly at the bar's edge. Clip regions are in device units of the off-screen
    // DC, whose origin is the repainted area's corner, not the client's.
    const std::wstring text = DisplayText();
    SetBkMode(dc, TRANSPARENT);
    constexpr UINT kFlags = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    const struct {
        RECT part;
        COLORREF colour;
    } copies[] = {{bar, m_crTextOverBar}, {rest, m_crTextOverBackground}};
    for (const auto& copy : copies) {
        const RECT device = offscreen.ToDeviceUnits(copy.part);
        GdiRegion clip(CreateRectRgn(device.left, device.top, device.right, device.bottom));
        SelectClipRgn(dc, clip.get());
        SetTextColor(dc, copy.colour);
        RECT all = client;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &all, kFlags);
    }
    SelectClipRgn(dc, nullptr);
}

LRESULT CTextProgressCtrl::OnSetText(WPARAM wParam, LPARAM lParam) {
    // The window system keeps its own copy first; the bar's text follows it.
    const LRESULT result = CallBase(WM_SETTEXT, wParam, lParam);
    const auto* text = reinterpret_cast<const wchar_t*>(lParam);
    if ((text == nullptr && !m_strBarText.empty()) || (text != nullptr && m_strBarText != text)) {
        m_strBarText = text != nullptr ? text : L"";
        InvalidateRect(m_hwnd, nullptr, TRUE);
    }
    return result;
}

LRESULT CTextProgressCtrl::OnGetText(WPARAM wParam, LPARAM lParam) const {
    auto* buffer = reinterpret_cast<wchar_t*>(lParam);
    const auto size = static_cast<std::size_t>(wParam);
    if (buffer == nullptr || size == 0) return 0;
    std::size_t n = std::min(m_strBarText.size(), size - 1);
    // Never end between the two halves of a surrogate pair.
    if (n > 0 && n < m_strBarText.size() && m_strBarText[n - 1] >= 0xD800 &&
        m_strBarText[n - 1] <= 0xDBFF) {
        --n;
    }
    std::wmemcpy(buffer, m_strBarText.data(), n);
    buffer[n] = L'\0';
    return static_cast<LRESULT>(n);
}
