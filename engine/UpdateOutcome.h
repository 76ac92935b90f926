// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>

// How one run of the update procedure ended. The log line says it to the user; programs
// (the command line, the tests) read this.
enum class UpdateOutcome {
    None,            // no run has ended yet
    Succeeded,       // every record accepted up to the end of the image
    Completed,       // the device ended the update with its completion status
    RestartPending,  // the device restarts into its update mode; the run resumes on arrival
    NoFile,          // no file chosen, or the file cannot be opened
    WrongName,       // the file name does not begin with "UH1"
    BadFile,         // a record fails its checksum or does not fit the image
    TooLarge,        // more byte values than the image holds
    NoDevice,        // no matching device after the search
    NoResponse,      // no answer to the version query or the update request
    OpenFailed,      // the answer to the update request is neither reply
    Rejected,        // the fifth failed attempt of a record was a rejection
    Unresponsive,    // the twentieth failed attempt of a record went unanswered
    Busy,            // another process holds the device's lock: nothing was written
    LockFailed,      // the device's lock cannot be taken at all: nothing was written
};

// Exit statuses of the programs that run an update for a script.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 64;
inline constexpr int kExitBadFile = 65;
inline constexpr int kExitNoDevice = 69;
inline constexpr int kExitNoResponse = 70;
inline constexpr int kExitRejected = 71;
inline constexpr int kExitRestartLost = 72;
// EX_TEMPFAIL: the device is in another program's update; trying later may work.
inline constexpr int kExitBusy = 75;
// EX_CANTCREAT: the device's lock file cannot be made or opened; writing without it could
// run into another program's update, so nothing is written.
inline constexpr int kExitLockFailed = 73;

// One row for each outcome: its name in machine-readable output and the exit status a
// program ends with after it.
struct UpdateOutcomeInfo {
    UpdateOutcome outcome;
    char name[16];  // an array, not a pointer: the table stays plain read-only data
    int exitStatus;
};
std::span<const UpdateOutcomeInfo> UpdateOutcomeTable();

const char* UpdateOutcomeName(UpdateOutcome outcome);
int UpdateOutcomeExitStatus(UpdateOutcome outcome);
