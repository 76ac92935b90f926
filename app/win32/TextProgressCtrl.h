// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <string>

#include "dialog/ProgressControl.h"

// A progress bar that paints itself: the bar part from the left edge in one colour, the rest
// in another, and one line of text centred over the whole control, drawn twice and clipped so
// that its colour changes exactly at the bar's edge. Without a text of its own it shows the
// position as a whole percentage of the range.
//
// It takes over a native progress bar (msctls_progress32, control 1024 of the dialog) by
// subclassing it; the native control's range and position are never used. Until then
// SetPos, OffsetPos and StepIt store nothing and return -1. No invariant between range,
// position and step is enforced. Dialog thread only.
class CTextProgressCtrl final : public ProgressControl {
  public:
    CTextProgressCtrl();
    ~CTextProgressCtrl() override;
    CTextProgressCtrl(const CTextProgressCtrl&) = delete;
    CTextProgressCtrl& operator=(const CTextProgressCtrl&) = delete;

    // Routes the window's messages through this object first (what DDX_Control does).
    bool SubclassWindow(HWND hwnd);
    HWND Handle() const { return m_hwnd; }
    // A one-pixel border around the bar, as the dialog's control has (WS_BORDER), so that an
    // empty bar still shows where it is. Where the system draws it, in the window's non-client
    // area, it is left to the system; where the system leaves the window none (Wine takes
    // WS_BORDER away from a progress bar and gives its client area the whole window), the
    // control draws it itself, along the edge of its client area.
    void SetBorder(bool border) { m_bBorder = border; }
    // Where the bar and its text go: the client area, less the border where the control draws
    // it. Client coordinates.
    RECT BarArea() const;

    void SetRange(int nLower, int nUpper) override;
    int SetPos(int nPos) override;
    int GetPos() const override { return m_nPosition; }
    int OffsetPos(int nDelta) { return SetPos(m_nPosition + nDelta); }
    int StepIt() { return SetPos(m_nPosition + m_nStep); }
    int SetStep(int nStep) override;
    // UTF-8, as the dialog hands it over. Paints nothing.
    void SetText(std::string strText) override;
    std::string GetText() const override;
    void SetTextVisible(BOOL bVisible);
    void ShowWindow(bool show) override;
    bool IsWindowVisible() const override;

    void SetBarColor(COLORREF c) { m_crBar = c; }
    COLORREF GetBarColor() const { return m_crBar; }
    void SetBackgroundColor(COLORREF c) { m_crBackground = c; }
    COLORREF GetBackgroundColor() const { return m_crBackground; }
    void SetTextOverBackgroundColor(COLORREF c) { m_crTextOverBackground = c; }
    COLORREF GetTextOverBackgroundColor() const { return m_crTextOverBackground; }
    void SetTextOverBarColor(COLORREF c) { m_crTextOverBar = c; }
    COLORREF GetTextOverBarColor() const { return m_crTextOverBar; }

    // The bar's width in pixels for a client area `width` pixels wide.
    int BarWidth(int width) const;
    // Draws the control on `target` as its paint handler does, through a COffscreenDC over
    // it: only the target's clip box is drawn.
    void PaintTo(HDC target) const;
    // How many times the paint handler has drawn the control.
    int PaintCount() const { return m_nPaints; }

  private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT CallBase(UINT message, WPARAM wParam, LPARAM lParam);
    void OnPaint();
    LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetText(WPARAM wParam, LPARAM lParam) const;
    void Unsubclass();
    bool DrawsOwnBorder() const;
    double Fraction() const;
    std::wstring DisplayText() const;

    int m_nPosition = 0;
    int m_nStep = 1;
    int m_nUpper = 100;
    int m_nLower = 0;
    std::wstring m_strBarText;
    BOOL m_bTextVisible = TRUE;
    int m_nLastBarWidth = -1;
    COLORREF m_crBar;
    COLORREF m_crBackground;
    COLORREF m_crTextOverBackground;
    COLORREF m_crTextOverBar;

    HWND m_hwnd = nullptr;
    WNDPROC m_baseProc = nullptr;
    bool m_bBorder = false;
    int m_nPaints = 0;
};
