// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

// The command line of travenquoridex-cli, as read by ParseCommandLine from the tables of
// commands (cli/Commands.h) and options (cli/OptionTable.h). Texts are UTF-8.
struct CliOptions {
    std::string command;   // update, check, list, pack, station, history
    std::string file;      // the command's operand: update's and check's FILE, pack's INPUT
    std::string vendorId;  // four hex digits, upper case; empty: the built-in pair
    std::string productId;
    int waitSeconds = 10;
    std::optional<std::string> simulate;  // set: the simulated device, by this scenario file
                                          // (empty: the device as it comes), or
                                          // "replay:FILE", the device of a capture
    std::string capture;                  // update --capture FILE: the link recorded there
    bool json = false;
    bool quiet = false;
    std::string output;              // pack -o
    int recordSize = 60;             // pack --record-size
    std::string format;              // pack --format: hex, srec, elf, bin; empty: by content
    std::string base;                // pack --base: the image's first address, hexadecimal
    std::string fill;                // pack --fill: the byte of the gaps, hexadecimal
    std::string range;               // pack --range START-END: only the data inside
    std::string deviceDump;          // --device-dump FILE: the simulated device's accepted bytes
    std::vector<std::string> paths;  // --path, each time given: the devices at these places
    std::string serial;              // --serial: the device with this serial number
    bool all = false;                // station --all: every matching device
    bool watch = false;              // station --watch: each unit as it is plugged in
    int maxParallel = 0;             // station --max-parallel: devices at once; 0: no bound
    std::string history;             // --history FILE: the history to write or read; empty:
                                     // the platform's default
    bool noHistory = false;          // --no-history: keep no record of this run's updates
    std::string device;              // history --device: the attempts on this device only
    std::string since;               // history --since: the attempts started since then
    int limit = 0;                   // history --limit: the newest N only; 0: all
};

// What the command line asks for: a command to run, a text to print (the help, the version),
// or nothing, because it is wrong.
struct ParsedCommandLine {
    enum class Action { Run, Print, Fail };
    Action action = Action::Fail;
    CliOptions options;  // with Run
    std::string text;    // with Print, for stdout; with Fail, the one-line cause
};

// `args` without the program's name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);
