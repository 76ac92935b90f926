// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/CommandReport.h"

#include <algorithm>
#include <cstring>

// Holds the fixed texts of the device protocol, frames payloads into output reports and sorts
// replies to the update request. The texts share the 17-byte start made here, and a word follows:
// 17 + 6 gives 23 bytes, 17 + 5 the 22 of the reset reply.
#define TQ_TEXT(...)                                                                       \
    0x5A, 0xA5, 'T', 'R', 'A', 'V', 'E', 'N', 'Q', 'U', 'O', 'R', 'I', 'D', 'E', 'X', ' ', \
        __VA_ARGS__

const std::uint8_t g_GetVersionCommand[kCommandLength] = {TQ_TEXT('G', 'E', 'T', 'V', 'E', 'R')};
const std::uint8_t g_UpdateCommand[kCommandLength] = {TQ_TEXT('U', 'p', 'd', 'a', 't', 'e')};
const std::uint8_t g_ResetReply[kResetReplyLength] = {TQ_TEXT('R', 'e', 's', 'e', 't')};
const std::uint8_t g_UpdateReply[kUpdateReplyLength] = {TQ_TEXT('U', 'p', 'd', 'a', 't', 'e')};

#undef TQ_TEXT

void FrameReport(Report& report, std::span<const std::uint8_t> payload, bool isData) {
    const std::size_t n = std::min(payload.size(), kMaxPayload);
    report[0] = 0x00;
    report[1] = isData ? FRAME_DATA : FRAME_COMMAND;
    // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
    if (n > 0) std::memcpy(&report[2], payload.data(), n);
    // A 23-byte payload ends at index 24, so the end mark goes to 25; with 62 bytes it takes index
    // 64 and nothing is left to zero.
    report[2 + n] = FRAME_END;
    std::fill(report.begin() + 3 + static_cast<std::ptrdiff_t>(n), report.end(), 0);
}

ReplyKind ClassifyUpdateReply(const Report& input) {
    if (std::memcmp(&input[kReplyOffset], g_ResetReply, kResetReplyLength) == 0) {
        return ReplyKind::Reset;
    }
    if (std::memcmp(&input[kReplyOffset], g_UpdateReply, kUpdateReplyLength) == 0) {
        return ReplyKind::Update;
    }
    return ReplyKind::Other;
}
