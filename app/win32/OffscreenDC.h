// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <memory>

#include "app/win32/Gdi.h"

// Collects everything drawn for one repaint in a bitmap the size of the area being repainted
// (the target's clip box) and copies it to the target in one BitBlt when it goes: the screen
// never shows a half-drawn control.
//
// Draw on Dc() in the target's logical coordinates: the memory DC's window origin is the
// area's top-left corner, so each point lands in its place in the bitmap and whatever lies
// outside the area is dropped. The target is borrowed and must outlive the object.
class COffscreenDC {
  public:
    explicit COffscreenDC(HDC target);
    ~COffscreenDC();
    COffscreenDC(const COffscreenDC&) = delete;
    COffscreenDC& operator=(const COffscreenDC&) = delete;

    HDC Dc() const { return m_dc.get(); }
    // The area being drawn, in the target's logical coordinates.
    const RECT& Area() const { return m_rcTarget; }
    // A rectangle in the target's coordinates as the memory DC's device units, which is what
    // a clip region is given in.
    RECT ToDeviceUnits(const RECT& rect) const;

  private:
    HDC m_pTargetDC;
    RECT m_rcTarget{};
    MemoryDC m_dc;
    GdiBitmap m_bmpBuffer;
    std::unique_ptr<SelectInto> m_selected;  // puts the memory DC's own bitmap back
};
