// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

// One update attempt as the history file keeps it: what was written, where, by whom, and how
// it ended. Scripts read these fields by name; unknown values are null. Texts are UTF-8.
//
// An attempt is written twice: when it starts (no end, no outcome) and when it ends, under
// the same id. The later line wins, so an attempt cut short by a crash or a power cut keeps
// its first line: started, never ended.
struct HistoryRecord {
    std::string id;                        // unique per attempt: 32 hexadecimal digits
    std::string start;                     // UTC, ISO 8601 with milliseconds
    std::optional<std::string> end;        // null until the attempt ends
    std::string host;                      // the machine's name
    std::string user;                      // who ran the tool
    std::optional<std::uint32_t> process;  // the tool's process on `host`: while it lives, an
                                           // attempt without an end is still going; null in
                                           // lines of versions that did not write it
    std::string tool;                   // "travenquoridex-cli 1.2.0", "travenquoridex-update 1.2.0"
    std::optional<std::string> device;  // the interface path; null while no device was found
    std::optional<std::uint16_t> vid;
    std::optional<std::uint16_t> pid;
    std::optional<std::uint16_t> release;  // the device's release number (bcdDevice)
    std::optional<std::string> serial;
    std::string file;                        // the update file's path as the tool was given it
    std::optional<std::string> fileSha256;   // null when the file could not be read
    std::optional<std::string> imageSha256;  // null when it did not decode to an image
    std::uint32_t bytes = 0;                 // the image's size
    std::uint32_t records = 0;               // the records that verify
    std::uint32_t resent = 0;                // records sent again after a failed attempt
    std::uint32_t restarts = 0;              // times the device restarted during the attempt
    std::optional<std::string> outcome;      // the command line's outcome words; null until
                                             // the end
    std::optional<int> exit;                 // the command line's exit status for it
    std::optional<std::string> lastLine;     // the last log line, without its time stamp

    bool operator==(const HistoryRecord&) const = default;
};

// The record as one line of JSON, its fields in the documented order, without the line end.
// Invalid UTF-8 (a file name from an old system) is replaced, never thrown over.
std::string HistoryRecordLine(const HistoryRecord& record);

// The record a line holds; nothing when the line is no record of this tool (torn by a crash,
// written by something else, or of a type the fields do not fit). `why` then says so.
std::optional<HistoryRecord> HistoryRecordFromJson(const nlohmann::json& object, std::string& why);

// The outcome word of an attempt that started and never ended.
inline constexpr const char* kCutOutcome = "cut";
// The outcome word of an attempt without an end whose process is still alive on this machine.
inline constexpr const char* kRunningOutcome = "running";
