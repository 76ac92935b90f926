#pragma once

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
};

const char* UpdateOutcomeName(UpdateOutcome outcome);
