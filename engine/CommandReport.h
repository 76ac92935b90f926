// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The device protocol: every exchange is one 65-byte output report answered by one 65-byte
// input report.
//
// Output report: [0x00 report ID][frame kind][payload, 0..62 bytes][0xF7][zeros to byte 64]
// Input report:  bytes 2..23 / 2..24 hold a reply text after the update request; byte 4 holds
//                the status of a data block.

inline constexpr std::size_t kReportSize = 65;
inline constexpr std::size_t kMaxPayload = 62;
using Report = std::array<std::uint8_t, kReportSize>;

inline constexpr std::uint8_t FRAME_COMMAND = 0xF0;
inline constexpr std::uint8_t FRAME_DATA = 0xF1;
inline constexpr std::uint8_t FRAME_END = 0xF7;

// Command and reply texts: 0x5A 0xA5, the 14-character product name, a blank, a word.
inline constexpr std::size_t kCommandLength = 23;
inline constexpr std::size_t kResetReplyLength = 22;
inline constexpr std::size_t kUpdateReplyLength = 23;
extern const std::uint8_t g_GetVersionCommand[kCommandLength];
extern const std::uint8_t g_UpdateCommand[kCommandLength];
extern const std::uint8_t g_ResetReply[kResetReplyLength];
extern const std::uint8_t g_UpdateReply[kUpdateReplyLength];

// Where a reply text starts in an input report, and where a data block's status stands.
inline constexpr std::size_t kReplyOffset = 2;
inline constexpr std::size_t kStatusOffset = 4;

inline constexpr std::uint8_t UPDATE_STATUS_RECORD_OK = 26;
inline constexpr std::uint8_t UPDATE_STATUS_CRC_ERROR = 32;
inline constexpr std::uint8_t UPDATE_STATUS_DAMAGED_1 = 33;
inline constexpr std::uint8_t UPDATE_STATUS_DAMAGED_2 = 34;
inline constexpr std::uint8_t UPDATE_STATUS_VERIFY_ERROR = 36;
inline constexpr std::uint8_t UPDATE_STATUS_ERASE_ERROR = 37;
inline constexpr std::uint8_t UPDATE_STATUS_COMPLETE = 119;

// Builds the output report for `payload` (at most kMaxPayload bytes; a longer payload is
// cut to that length, since nothing else fits the report).
void FrameReport(Report& report, std::span<const std::uint8_t> payload, bool isData);

// What a command got back: whether the answer came while the command looked for it, and the
// input report's byte count and bytes as they stood when the command stopped looking (an
// answer that came during the last pause shows in the count though the command gave up).
struct CommandAnswer {
    bool answered = false;
    std::uint32_t count = 0;
    Report report{};
    explicit operator bool() const { return answered; }
};

enum class ReplyKind { Reset, Update, Other };
// Classifies an input report that answers the update request.
ReplyKind ClassifyUpdateReply(const Report& input);
