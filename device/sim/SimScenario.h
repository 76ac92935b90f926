// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the simulated TRAVENQUORIDEX device does, and which faults it shows. Records and
// attempts count from 1: record 1 is the first record of the image, attempt 1 its first
// sending. A data block counts from 1 over the device's whole life.

struct SimRecordFault {
    enum class Kind {
        Silence,  // no answer to the attempt's last block
        Status,   // answer with `value` as the status
        Short,    // answer with only `value` bytes
        Slow,     // answer `value` milliseconds late
    };
    std::uint32_t record = 1;
    std::uint32_t attempt = 1;
    Kind kind = Kind::Silence;
    int value = 0;
    bool operator==(const SimRecordFault&) const = default;
};

struct SimOtherInterface {
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t version = 0x0100;
    bool operator==(const SimOtherInterface&) const = default;
};

// An answer exactly as given, for a device that says whatever it is told to.
struct SimScriptedAnswer {
    std::size_t count = 0;  // 0: no answer at all
    std::array<std::uint8_t, 65> bytes{};
    bool operator==(const SimScriptedAnswer&) const = default;
};

// A scripted plug or unplug, at a time from the simulation's start (wall clock).
struct SimPlugEvent {
    int atMs = 0;
    bool plug = true;    // false: the device is pulled out
    std::string serial;  // a plug with a serial: a new unit with this serial number, in its
                         // factory state; without: the unit that was there, as it was
    bool operator==(const SimPlugEvent&) const = default;
};

struct SimScenario {
    // Identity; the vendor and product ID default to the tool's built-in pair.
    std::string path = "usb-sim-1-1:1.0";
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
    std::uint16_t version = 0x0100;
    std::string serial;                                  // empty: the device has none
    std::string product = "TRAVENQUORIDEX (simulated)";  // the product string
    bool present = true;                                 // plugged in when the simulation starts
    std::vector<SimPlugEvent> plugEvents;                // in the order of the scenario's lines

    // Interfaces listed before and after the device (they never answer).
    std::vector<SimOtherInterface> before;
    std::vector<SimOtherInterface> after;

    // Firmware behaviour.
    bool startInUpdateMode = false;
    bool resetReplyAlways = false;  // never enters its update mode
    bool silent = false;            // answers nothing at all
    std::size_t versionAnswerBytes = 65;
    std::size_t updateAnswerBytes = 65;
    std::size_t dataAnswerBytes = 65;
    int answerLatencyMs = 0;
    std::optional<std::uint32_t> completeAfterRecord;  // answer 119 instead of 26 on this record

    // The restart after the reset reply (and after 119).
    int restartMs = 0;
    int restartDelayMs = 0;  // from the completion status to the restart's start
    bool comesBack = true;
    std::optional<std::uint32_t> maxRestarts;  // comes back from this many restarts at most
    bool notifyUpperCasePath = false;          // notifications spell the path in capitals

    // Faults.
    std::vector<SimRecordFault> recordFaults;
    std::optional<std::uint32_t> unplugAfterBlock;    // gone right after taking this data block
    std::optional<std::uint32_t> unplugAfterCommand;  // gone right after this command report
    bool failReadOpen = false;
    bool failWriteOpen = false;
    int openErrorCode = EACCES;         // the errno-style code those opens fail with
    std::optional<int> writeErrorCode;  // every write fails with this errno-style code

    // When set, the firmware is replaced by this script: every report the device receives
    // is answered with the next answer (silence once they run out); an answer to the update
    // request that holds the reset reply makes the device restart.
    bool scripted = false;
    std::vector<SimScriptedAnswer> scriptedAnswers;

    bool operator==(const SimScenario&) const = default;
};
