// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The firmware of an emulated TRAVENQUORIDEX device: what it answers to each output report it
// receives over USB, and what it keeps of the records. It knows nothing of the kernel: the
// emulated kernel (EmulatedKernel.h) hands it the bytes that reached the device and delivers
// its answers, late when the firmware says so.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace umock {

// A device report: what travels on the interrupt endpoints, 64 bytes, without a report ID.
inline constexpr std::size_t kDeviceReportSize = 64;
using DeviceReport = std::vector<std::uint8_t>;

// How a device differs from one that answers at once and as it should.
struct FirmwareBehaviour {
    // The first update request is answered with the reset reply; the device then restarts
    // into its update mode (a removal, then an arrival on a new node).
    bool restartsIntoUpdateMode = true;
    // From the reset reply to the removal, and from the removal to the arrival.
    std::chrono::milliseconds restartGoneFor{30};
    // Every answer comes this late.
    std::chrono::milliseconds answerDelay{0};
    // The answer to the first record comes this much later again: an erase of the flash
    // before the first record is written.
    std::chrono::milliseconds firstRecordDelay{0};
    // Nothing is ever answered.
    bool silent = false;
    // Commands are not answered (data blocks still are).
    bool ignoresCommands = false;
    // The device goes (a removal, no arrival) when this data block (counted from 1 over the
    // device's life) reaches it, before it answers.
    std::optional<std::uint32_t> unplugAtBlock;
    // The answer to `attempt` (from 1) of record `record` (from 1) carries `status` instead.
    struct StatusFault {
        std::uint32_t record;
        std::uint32_t attempt;
        std::uint8_t status;
    };
    std::vector<StatusFault> statusFaults;
};

// What the firmware does about one report it received.
struct FirmwareReaction {
    struct Answer {
        DeviceReport bytes;  // kDeviceReportSize bytes
        std::chrono::milliseconds delay{0};
    };
    std::vector<Answer> answers;
    bool restart = false;  // after its answers: gone for a while, then back on a new node
    std::chrono::milliseconds restartGoneFor{0};
    bool unplug = false;  // gone for good, without an answer
};

// Thread-safe: the emulated kernel calls it from the thread that serves the host's writes,
// the tests read what it kept from theirs.
class EmulatedFirmware {
  public:
    explicit EmulatedFirmware(FirmwareBehaviour behaviour) : m_behaviour(std::move(behaviour)) {}

    // One output report as it reached the device (the kernel has taken report ID 0 off).
    FirmwareReaction Receive(const std::vector<std::uint8_t>& report);

    // The records it has written, in order, as one byte string.
    std::vector<std::uint8_t> Written() const;
    std::uint32_t DataBlocks() const;
    std::uint32_t Commands() const;
    bool InUpdateMode() const;

  private:
    FirmwareReaction ReceiveCommand(const std::vector<std::uint8_t>& report);
    FirmwareReaction ReceiveData(const std::vector<std::uint8_t>& report);
    std::uint8_t JudgeRecord();

    const FirmwareBehaviour m_behaviour;
    mutable std::mutex m_mutex;
    bool m_updateMode = false;
    std::vector<std::uint8_t> m_record;  // the record being received
    std::uint32_t m_recordSize = 0;
    std::uint32_t m_attempt = 0;  // of the record after the last one written
    std::vector<std::uint8_t> m_written;
    std::uint32_t m_recordsWritten = 0;
    std::uint32_t m_dataBlocks = 0;
    std::uint32_t m_commands = 0;
};

}  // namespace umock
