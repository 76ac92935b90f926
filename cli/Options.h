#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/UpdateOutcome.h"

// The command line of travenquoridex-cli. Texts are UTF-8.
struct CliOptions {
    std::string command;  // update, check, list, pack
    std::vector<std::string> operands;
    std::string vendorId;  // four hex digits, upper case; empty: the built-in pair
    std::string productId;
    int waitSeconds = 10;
    bool simulate = false;
    std::string scenarioFile;  // with --simulate=FILE
    bool json = false;
    bool quiet = false;
    std::string output;      // pack -o
    int recordSize = 60;     // pack --record-size
    std::string deviceDump;  // --device-dump FILE: the simulated device's accepted bytes
    bool help = false;
    bool version = false;
};

// The options, or nullopt with `error` saying what is wrong.
std::optional<CliOptions> ParseOptions(const std::vector<std::string>& args, std::string& error);

// The help text, made from the tables of commands, options and exit statuses.
std::string Usage();
