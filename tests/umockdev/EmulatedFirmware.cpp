// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/umockdev/EmulatedFirmware.h"

#include <algorithm>
#include <cstring>

#include "engine/CommandReport.h"

namespace umock {

namespace {

// The host's report without its ID byte: the frame kind first, then the payload.
constexpr std::size_t kKind = 0;
constexpr std::size_t kPayload = 1;
// Where the host finds a reply text and a status once it has put a report ID byte in front.
constexpr std::size_t kReply = kReplyOffset - 1;
constexpr std::size_t kStatus = kStatusOffset - 1;

// Starts every answer from zeros with the two marker bytes in place, so a status that is never set
// goes out as 0.
DeviceReport Blank() {
    DeviceReport r(kDeviceReportSize, 0);
    r[kReply] = 0x5A;
    r[kReply + 1] = 0xA5;
    return r;
}

// The size is checked before the bytes are touched, so a short report is simply no match. Bytes
// after the compared text are ignored.
bool PayloadIs(const std::vector<std::uint8_t>& report, const std::uint8_t* text,
               std::size_t length) {
    return report.size() >= kPayload + length && std::memcmp(&report[kPayload], text, length) == 0;
}

}  // namespace

// Takes the lock for the whole reaction. ReceiveCommand, ReceiveData and JudgeRecord rely on it
// and must not lock again, as the mutex is not recursive.
FirmwareReaction EmulatedFirmware::Receive(const std::vector<std::uint8_t>& report) {
    std::lock_guard lock(m_mutex);
    if (report.empty()) return {};
    if (report[kKind] == FRAME_COMMAND) return ReceiveCommand(report);
    if (report[kKind] == FRAME_DATA) return ReceiveData(report);
    return {};
}

FirmwareReaction EmulatedFirmware::ReceiveCommand(const std::vector<std::uint8_t>& report) {
    // Counted before any check, so ignored and unknown commands count too.
    ++m_commands;
    FirmwareReaction reaction;
    if (m_behaviour.silent || m_behaviour.ignoresCommands) return reaction;
    DeviceReport answer = Blank();
    if (PayloadIs(report, g_GetVersionCommand, kCommandLength)) {
        static constexpr char kVersion[] = "TRAVENQUORIDEX VER 0100";
        std::memcpy(&answer[kReply + 2], kVersion, sizeof kVersion - 1);
    } else if (PayloadIs(report, g_UpdateCommand, kCommandLength)) {
        // With restartsIntoUpdateMode set, the first request takes the other branch and the next
        // one lands here. Dropping a half-received record makes the next data block start with a
        // length field again.
        if (m_updateMode || !m_behaviour.restartsIntoUpdateMode) {
            std::memcpy(&answer[kReply], g_UpdateReply, kUpdateReplyLength);
            m_updateMode = true;
            m_record.clear();
        } else {
            std::memcpy(&answer[kReply], g_ResetReply, kResetReplyLength);
            m_updateMode = true;  // what it restarts into
            reaction.restart = true;
            reaction.restartGoneFor = m_behaviour.restartGoneFor;
        }
    } else {
        return reaction;
    }
    reaction.answers.push_back({std::move(answer), m_behaviour.answerDelay});
    return reaction;
}

FirmwareReaction EmulatedFirmware::ReceiveData(const std::vector<std::uint8_t>& report) {
    // Counted before the comparison, so unplugAtBlock = 1 matches the very first block.
    ++m_dataBlocks;
    FirmwareReaction reaction;
    if (m_behaviour.unplugAtBlock && m_dataBlocks == *m_behaviour.unplugAtBlock) {
        reaction.unplug = true;
        return reaction;
    }
    if (m_behaviour.silent || !m_updateMode || report.size() < kPayload + 2) return reaction;
    // A block does not say how much of it is payload: the record's own length field does.
    if (m_record.empty()) {
        // The length is big-endian and leaves out its own two bytes: 0x00 0x0A gives 12, made of 2
        // length bytes, 8 summed bytes and 2 checksum bytes.
        m_recordSize =
            ((static_cast<std::uint32_t>(report[kPayload]) << 8) | report[kPayload + 1]) + 2;
    }
    // The middle term keeps padding of the last block out of the record. It cannot wrap, because a
    // full record is judged and cleared before another block comes in.
    const std::size_t take = std::min<std::size_t>(
        {kMaxPayload, m_recordSize - m_record.size(), report.size() - kPayload});
    m_record.insert(m_record.end(), report.begin() + kPayload,
                    report.begin() + static_cast<std::ptrdiff_t>(kPayload + take));

    DeviceReport answer = Blank();
    std::chrono::milliseconds delay = m_behaviour.answerDelay;
    if (m_record.size() < m_recordSize) {
        answer[kStatus] = UPDATE_STATUS_RECORD_OK;  // block taken, the record goes on
    } else {
        // Must come before JudgeRecord, which raises m_recordsWritten. Until the first record is
        // accepted, each repeat of it gets the extra delay as well.
        if (m_recordsWritten == 0) delay += m_behaviour.firstRecordDelay;
        answer[kStatus] = JudgeRecord();
    }
    reaction.answers.push_back({std::move(answer), delay});
    return reaction;
}

std::uint8_t EmulatedFirmware::JudgeRecord() {
    ++m_attempt;
    std::uint16_t sum = 0;
    for (std::size_t i = 2; i + 2 < m_record.size(); ++i) {
        sum = static_cast<std::uint16_t>(sum + m_record[i]);
    }
    const std::size_t n = m_record.size();
    // Low byte first, unlike the length. Summed bytes 0x01 0x02 need the checksum 0xFFFD, sent as
    // FD FF, to bring the 16-bit total to 0.
    const auto checksum = static_cast<std::uint16_t>(m_record[n - 2] | (m_record[n - 1] << 8));
    const bool good = n >= 4 && static_cast<std::uint16_t>(sum + checksum) == 0;
    std::uint8_t status = good ? UPDATE_STATUS_RECORD_OK : UPDATE_STATUS_CRC_ERROR;
    for (const auto& f : m_behaviour.statusFaults) {
        // A fault overrides the checksum's verdict. {2, 1, 32} hits the first copy of the second
        // record; its repeat is attempt 2 and is judged by its sum.
        if (f.record == m_recordsWritten + 1 && f.attempt == m_attempt) status = f.status;
    }
    if (status == UPDATE_STATUS_RECORD_OK) {
        // Only a record that holds and is acknowledged is written; a second copy of it would
        // be written again after the first.
        m_written.insert(m_written.end(), m_record.begin(), m_record.end());
        ++m_recordsWritten;
        m_attempt = 0;
    }
    // Cleared after a refusal too, so the host has to repeat the record from its first block.
    m_record.clear();
    return status;
}

std::vector<std::uint8_t> EmulatedFirmware::Written() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

std::uint32_t EmulatedFirmware::DataBlocks() const {
    std::lock_guard lock(m_mutex);
    return m_dataBlocks;
}

std::uint32_t EmulatedFirmware::Commands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

bool EmulatedFirmware::InUpdateMode() const {
    std::lock_guard lock(m_mutex);
    return m_updateMode;
}

}  // namespace umock
