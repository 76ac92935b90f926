// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/HidPlatform.h"
#include "engine/CommandReport.h"

// A capture: the link between the tool and its devices as the tool saw it at the HID seam,
// written as JSON Lines (one object a line) so that a user can attach it to a bug report and
// common tools (jq, a text editor) read it. The first line is the header; every later line is
// one event with its time in microseconds from the start. The README's "Captures" documents
// every field; this file is the one place that writes and reads them.

inline constexpr const char* kCaptureFormatName = "travenquoridex-capture";
inline constexpr int kCaptureFormatVersion = 1;

struct CaptureHeader {
    int version = kCaptureFormatVersion;
    std::string tool;    // the program and its version: "travenquoridex-cli 1.4.0"
    std::string hostOs;  // "linux", "windows"
    std::string start;   // UTC, ISO 8601, to the second: "2026-12-17T14:03:27Z"
    // What the tool searched for.
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string path;    // empty: any place
    std::string serial;  // empty: any serial number
};

struct CaptureEvent {
    enum class Kind {
        Interfaces,  // an enumeration whose result differs from the one recorded before
        Open,        // a handle was opened
        Out,         // an output report was handed to the platform
        In,          // an input report came back from a read
        Arrival,
        Removal,
        Error,  // a platform call failed
    };
    Kind kind = Kind::Out;
    std::int64_t us = 0;                       // microseconds from the capture's start
    std::string path;                          // Open, Out, Arrival, Removal, Error
    HidAccess access = HidAccess::Read;        // Open, and an Error of an open
    std::uint32_t number = 0;                  // Out: the output report's number, from 1
    std::vector<std::uint8_t> data;            // Out, In: the report, report ID first
    std::vector<HidInterfaceInfo> interfaces;  // Interfaces
    enum class Operation { Open, Read, Write };
    Operation operation = Operation::Read;  // Error
    HidError error;                         // Error
};

struct Capture {
    CaptureHeader header;
    std::vector<CaptureEvent> events;
};

// One line of the file, without its line end.
std::string CaptureHeaderLine(const CaptureHeader& header);
std::string CaptureEventLine(const CaptureEvent& event);

// The whole file, or nullopt with `error` saying what is wrong and on which line ("line 7:
// "data" is not hexadecimal"). A file of another format or of a later version of this one is
// refused by its first line.
std::optional<Capture> ParseCapture(std::string_view text, std::string& error);
