// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include "device/win32/Win32Handle.h"

// Owners of GDI objects and device contexts: each gives back what it holds exactly once.

namespace win32_kind {

// A pen, brush, bitmap or region, deleted with DeleteObject.
template <typename T>
struct GdiObject {
    using Type = T;
    static bool Valid(T object) { return object != nullptr; }
    static void Close(T object) { DeleteObject(object); }
};

// A memory DC (CreateCompatibleDC), deleted with DeleteDC.
struct MemoryDC {
    using Type = HDC;
    static bool Valid(HDC dc) { return dc != nullptr; }
    static void Close(HDC dc) { DeleteDC(dc); }
};

}  // namespace win32_kind

// A GDI object must not be selected into a DC when it goes; the DC owners below put back what
// was selected before them.
template <typename T>
using GdiObject = UniqueOwner<win32_kind::GdiObject<T>>;
using GdiBitmap = GdiObject<HBITMAP>;
using GdiRegion = GdiObject<HRGN>;
using GdiBrush = GdiObject<HBRUSH>;

// A memory DC compatible with a given one.
class MemoryDC : public UniqueOwner<win32_kind::MemoryDC> {
  public:
    explicit MemoryDC(HDC compatibleWith) : UniqueOwner(CreateCompatibleDC(compatibleWith)) {}
};

// A window's DC for drawing outside WM_PAINT (GetDC/ReleaseDC).
class WindowDC {
  public:
    explicit WindowDC(HWND hwnd) : m_hwnd(hwnd), m_dc(GetDC(hwnd)) {}
    ~WindowDC() {
        if (m_dc != nullptr) ReleaseDC(m_hwnd, m_dc);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const { return m_dc; }

  private:
    HWND m_hwnd;
    HDC m_dc;
};

// One WM_PAINT's painting (BeginPaint/EndPaint); EndPaint validates the area even when
// nothing was drawn.
class PaintDC {
  public:
    explicit PaintDC(HWND hwnd) : m_hwnd(hwnd), m_dc(BeginPaint(hwnd, &m_paint)) {}
    ~PaintDC() { EndPaint(m_hwnd, &m_paint); }
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;
    HDC get() const { return m_dc; }

  private:
    HWND m_hwnd;
    PAINTSTRUCT m_paint{};
    HDC m_dc;
};

// Selects an object into a DC and selects the one it replaced back when it goes.
class SelectInto {
  public:
    SelectInto(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(SelectObject(dc, object)) {}
    ~SelectInto() {
        if (m_previous != nullptr && m_previous != HGDI_ERROR) SelectObject(m_dc, m_previous);
    }
    SelectInto(const SelectInto&) = delete;
    SelectInto& operator=(const SelectInto&) = delete;

  private:
    HDC m_dc;
    HGDIOBJ m_previous;
};
