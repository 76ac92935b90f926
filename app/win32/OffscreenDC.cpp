// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/win32/OffscreenDC.h"

COffscreenDC::COffscreenDC(HDC target) : m_pTargetDC(target), m_dc(target) {
    GetClipBox(target, &m_rcTarget);
    const int width = m_rcTarget.right - m_rcTarget.left;
    const int height = m_rcTarget.bottom - m_rcTarget.top;
    if (width > 0 && height > 0) {
        m_bmpBuffer.reset(CreateCompatibleBitmap(target, width, height));
    }
    if (m_dc.get() != nullptr && m_bmpBuffer) {
        m_selected = std::make_unique<SelectInto>(m_dc.get(), m_bmpBuffer.get());
    }
    SetWindowOrgEx(m_dc.get(), m_rcTarget.left, m_rcTarget.top, nullptr);
}

COffscreenDC::~COffscreenDC() {
    if (m_selected) {
        const int width = m_rcTarget.right - m_rcTarget.left;
        const int height = m_rcTarget.bottom - m_rcTarget.top;
        BitBlt(m_pTargetDC, m_rcTarget.left, m_rcTarget.top, width, height, m_dc.get(),
               m_rcTarget.left, m_rcTarget.top, SRCCOPY);
    }
    // Then the saved bitmap goes back in (m_selected), the buffer is deleted and the memory
    // DC released, in the members' reverse order.
    m_selected.reset();
}

RECT COffscreenDC::ToDeviceUnits(const RECT& rect) const {
    return {rect.left - m_rcTarget.left, rect.top - m_rcTarget.top, rect.right - m_rcTarget.left,
            rect.bottom - m_rcTarget.top};
}
