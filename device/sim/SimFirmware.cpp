// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated device's firmware: what it answers to each report it receives.

#include <algorithm>
#include <cstring>

#include "device/sim/SimCore.h"

using sim_detail::Mode;

// Queues one answer on each live read handle of the device. Write() calls in with the core's lock
// held. An answer sent while no such handle is open is lost. At 100 ms with a latency of 5 and an
// extra 20, it falls due at 125.
void SimulatedDevice::Core::Answer(const Report& bytes, std::size_t count, int extraLatencyMs) {
    const std::int64_t due = NowMs() + scenario.answerLatencyMs + extraLatencyMs;
    for (sim_detail::HandleState* h : handles) {
        if (h->alive && h->target && h->access == HidAccess::Read) {
            // Read() looks at the front of the queue only, so a late answer also holds back those
            // queued behind it.
            h->queue.push_back({bytes, std::min(count, kReportSize), due});
        }
    }
    cv.notify_all();
}

// Cuts off the device's open handles for good: they stay registered, but a device that comes back
// has to be opened again. The half-received record goes too, while accepted records and the
// attempt count stay. Handles of other interfaces carry on.
void SimulatedDevice::Core::InvalidateHandles() {
    for (sim_detail::HandleState* h : handles) {
        if (h->target) {
            h->alive = false;
            h->queue.clear();
        }
    }
    record.clear();
    recordSize = 0;
    // Wakes readers blocked in Read(), which then fail with ENODEV at once instead of waiting for
    // their timeout.
    cv.notify_all();
}

void SimulatedDevice::Core::NewUnit(std::string unitSerial) {
    serial = std::move(unitSerial);
    mode = scenario.startInUpdateMode ? sim_detail::Mode::Update : sim_detail::Mode::Normal;
    // Plug() copies restartInto into the mode, so without this line the new unit would start in
    // the mode the old one left behind.
    restartInto = mode;
    record.clear();
    recordSize = 0;
    lastJudgedRecord = 0;
    attempt = 0;
    accepted.clear();
    acceptedRecords = 0;
}

bool SimulatedDevice::Core::Quiescent(bool writeInFlight) const {
    if (writeInFlight) return false;
    const std::int64_t now = NowMs();
    for (const sim_detail::HandleState* h : handles) {
        // Answers wait only on read handles, and a dead handle will deliver nothing more.
        if (!h->alive || h->access != HidAccess::Read) continue;
        // A report handed out counts as on its way until the same handle's next Read() shows that
        // the host has dealt with it.
        if (h->deliveredUnacked) return false;
        // An answer due later does not count: the virtual clock has to advance before it can be
        // read, so waiting for it here would stall the pause.
        if (!h->queue.empty() && h->queue.front().dueMs <= now) return false;
    }
    return true;
}

void SimulatedDevice::Core::Receive(const Report& report, bool& leave, bool& restart,
                                    bool& intoUpdate) {
    outputReports.push_back(report);
    if (scenario.scripted) {
        if (report[1] == FRAME_DATA) ++dataBlocks;
        // Once the script has run out, reports are still recorded and counted but get no answer.
        if (nextScripted >= scenario.scriptedAnswers.size()) return;
        const SimScriptedAnswer& a = scenario.scriptedAnswers[nextScripted++];
        // A silent entry has already used up its turn, so the next report gets the entry after it.
        if (a.count == 0) return;
        Report answer;
        std::copy(a.bytes.begin(), a.bytes.end(), answer.begin());
        Answer(answer, a.count, 0);
        const bool updateRequest = report[1] == FRAME_COMMAND &&
                                   std::memcmp(&report[2], g_UpdateCommand, kCommandLength) == 0;
        // Only an update request whose answer is long enough to carry the reset reply restarts the
        // device.
        if (updateRequest && a.count > kResetReplyLength + 1 &&
            ClassifyUpdateReply(answer) == ReplyKind::Reset) {
            restart = true;
            leave = true;
        }
        return;
    }
    if (report[1] == FRAME_COMMAND) {
        ++commands;
        // The device leaves before the command is handled, so this command gets no answer. Leaving
        // without a restart makes Write() invalidate the handles at once.
        if (scenario.unplugAfterCommand && commands == *scenario.unplugAfterCommand) {
            leave = true;
            return;
        }
        ReceiveCommand(report, restart, intoUpdate);
        leave = restart;
    } else if (report[1] == FRAME_DATA) {
        ++dataBlocks;
        if (scenario.unplugAfterBlock && dataBlocks == *scenario.unplugAfterBlock) {
            leave = true;
            return;
        }
        ReceiveData(report, restart, intoUpdate);
        leave = restart;
    }
}

void SimulatedDevice::Core::ReceiveCommand(const Report& report, bool& restart, bool& intoUpdate) {
    if (scenario.silent) return;
    Report answer{};
    if (std::memcmp(&report[2], g_GetVersionCommand, kCommandLength) == 0) {
        static constexpr char kVersion[] = "TRAVENQUORIDEX VER ";
        answer[kReplyOffset] = 0x5A;
        answer[kReplyOffset + 1] = 0xA5;
        std::memcpy(&answer[kReplyOffset + 2], kVersion, sizeof kVersion - 1);
        const std::size_t at = kReplyOffset + 2 + sizeof kVersion - 1;
        answer[at] = static_cast<std::uint8_t>(scenario.version >> 8);
        answer[at + 1] = static_cast<std::uint8_t>(scenario.version);
        // The answer is built in full and then cut to the scenario's length, which is how a short
        // reply is simulated.
        Answer(answer, scenario.versionAnswerBytes, 0);
    } else if (std::memcmp(&report[2], g_UpdateCommand, kCommandLength) == 0) {
        if (mode == Mode::Update && !scenario.resetReplyAlways) {
            std::memcpy(&answer[kReplyOffset], g_UpdateReply, kUpdateReplyLength);
            // A new update request drops a half-received record, so that the next data block is
            // read as the start of one. Accepted records are kept.
            record.clear();
            recordSize = 0;
        } else {
            std::memcpy(&answer[kReplyOffset], g_ResetReply, kResetReplyLength);
            restart = true;
            intoUpdate = true;
        }
        Answer(answer, scenario.updateAnswerBytes, 0);
    }
}

void SimulatedDevice::Core::ReceiveData(const Report& report, bool& restart, bool& intoUpdate) {
    if (scenario.silent || mode != Mode::Update) return;
    // The frame does not say how long its payload is: the record's own length field does.
    if (record.empty()) {
        // The first block opens with the length, high byte first, and the 2 added are the length
        // bytes themselves: 00 1A gives 26 + 2 = 28 bytes.
        recordSize = ((static_cast<std::uint32_t>(report[2]) << 8) | report[3]) + 2;
    }
    // The last block may be padded, so only what the record still lacks is taken.
    const std::uint32_t take = std::min<std::uint32_t>(
        kMaxPayload, recordSize - static_cast<std::uint32_t>(record.size()));
    record.insert(record.end(), report.begin() + 2, report.begin() + 2 + take);

    Report answer{};
    answer[kReplyOffset] = 0x5A;
    answer[kReplyOffset + 1] = 0xA5;
    if (record.size() < recordSize) {
        answer[kStatusOffset] = UPDATE_STATUS_RECORD_OK;  // block taken; the record goes on
        Answer(answer, scenario.dataAnswerBytes, 0);
        return;
    }

    const std::uint32_t recordNo = acceptedRecords + 1;
    // Attempts are counted per complete record. If record 3 is rejected and sent again,
    // acceptedRecords is still 2, so recordNo is 3 once more and attempt becomes 2.
    attempt = recordNo == lastJudgedRecord ? attempt + 1 : 1;
    lastJudgedRecord = recordNo;

    std::uint16_t sum = 0;
    // The sum leaves out the two length bytes in front and the two checksum bytes at the end. The
    // checksum, low byte first, must bring it to zero in 16 bits: data 10 20 sums to 0x30, so the
    // record ends in D0 FF.
    for (std::uint32_t i = 2; i + 2 < recordSize; ++i)
        sum = static_cast<std::uint16_t>(sum + record[i]);
    const std::uint16_t checksum =
        static_cast<std::uint16_t>(record[recordSize - 2] | (record[recordSize - 1] << 8));
    const bool good = recordSize >= 4 && static_cast<std::uint16_t>(sum + checksum) == 0;
    std::uint8_t status = good ? UPDATE_STATUS_RECORD_OK : UPDATE_STATUS_CRC_ERROR;
    if (good && scenario.completeAfterRecord && recordNo == *scenario.completeAfterRecord) {
        status = UPDATE_STATUS_COMPLETE;
    }

    std::size_t count = scenario.dataAnswerBytes;
    int extraLatency = 0;
    bool silence = false;
    // All faults for this record and attempt apply, in list order: delays add up, a later status
    // or length replaces an earlier one, and silence overrides them all.
    for (const SimRecordFault& f : scenario.recordFaults) {
        if (f.record != recordNo || f.attempt != attempt) continue;
        switch (f.kind) {
            case SimRecordFault::Kind::Silence:
                silence = true;
                break;
            case SimRecordFault::Kind::Status:
                status = static_cast<std::uint8_t>(f.value);
                break;
            case SimRecordFault::Kind::Short:
                // A negative value would turn into a huge size, so it is held at zero.
                count = static_cast<std::size_t>(std::max(f.value, 0));
                break;
            case SimRecordFault::Kind::Slow:
                extraLatency += f.value;
                break;
        }
    }
    // A record the device does not answer, or answers with a rejection, is not written.
    if (!silence && good &&
        (status == UPDATE_STATUS_RECORD_OK || status == UPDATE_STATUS_COMPLETE)) {
        accepted.insert(accepted.end(), record.begin(), record.end());
        ++acceptedRecords;
    }
    record.clear();
    recordSize = 0;
    // A silenced record ends here, so even one that would have completed the update causes no
    // restart.
    if (silence) return;
    answer[kStatusOffset] = status;
    if (count > 0) Answer(answer, count, extraLatency);
    if (status == UPDATE_STATUS_COMPLETE) {
        restart = true;  // the new firmware starts by itself
        intoUpdate = false;
    }
}
