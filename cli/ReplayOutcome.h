// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the command line ends an update whose replayed capture stopped it: no outcome of the
// update procedure (to the dialog the device just stopped answering), but the command line's
// own reading of why, told to scripts and recorded in the history.

// EX_PROTOCOL: a replayed capture's device was sent what the captured one was not.
inline constexpr int kExitReplayStopped = 76;
// The outcome words of an update whose replayed device stopped it.
inline constexpr const char* kReplayStoppedOutcome = "replay-stopped";
