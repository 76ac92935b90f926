#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "device/sim/SimScenario.h"

// Scenario files for the simulated device: plain text, one behaviour a line, '#' starts a
// comment. Numbers are decimal except IDs, which are hexadecimal. Records, attempts and
// blocks count from 1; "attempt 2-4" means attempts 2, 3 and 4.
//
//   update-mode                         starts in its update mode (no restart first)
//   reset-always                        answers every update request with the reset reply
//   silent                              answers nothing at all
//   absent                              not plugged in when the tool starts
//   latency MS                          every answer comes MS milliseconds late
//   restart MS                          the restart takes MS milliseconds (default 300)
//   never-back                          the device does not come back from its restart
//   max-restarts N                      it comes back from N restarts, not from more
//   complete-after-record R             answers 119 (complete) to record R
//   status N record R [attempt A[-B]]   answers status N to those attempts of record R
//   silence record R [attempt A[-B]]    does not answer those attempts
//   short BYTES record R [attempt A[-B]] answers them with only BYTES bytes
//   slow MS record R [attempt A[-B]]    answers them MS milliseconds late
//   unplug-after-block K                goes away right after taking data block K
//   unplug-after-command K              goes away right after command report K (the
//                                       tool's first search sends command 1)
//   version-bytes N | update-bytes N | data-bytes N   size of those answers (default 65)
//   fail-read-open | fail-write-open    opening the device for reading/writing fails
//   write-error CODE                    every write fails with this errno value
//   other PATH VID PID                  another HID interface, listed before the device
//   id VID PID                          the device's own vendor and product ID
//   path PATH                           the device's interface path
//   upper-case-notifications            arrivals and removals spell the path in capitals
//   clock virtual | clock real          virtual: time passes only as the tool polls (tests)

struct ParsedScenario {
    SimScenario scenario;
    bool virtualClock = false;
};

// The scenario, or nullopt with `error` set to "line N: what is wrong".
std::optional<ParsedScenario> ParseScenario(std::string_view text, std::string& error);
