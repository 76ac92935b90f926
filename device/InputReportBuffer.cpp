// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/InputReportBuffer.h"

#include <algorithm>
#include <cstring>

void InputReportBuffer::Store(const std::uint8_t* bytes, std::size_t count) {
    std::lock_guard lock(m_mutex);
    // A count larger than the buffer is cut to its size, so the excess bytes are dropped instead
    // of written past the end.
    std::memcpy(m_bytes.data(), bytes, std::min(count, m_bytes.size()));
}

Report InputReportBuffer::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

void InputReportBuffer::Clear() {
    std::lock_guard lock(m_mutex);
    m_bytes.fill(0);
}
