// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// Where the history lives by default and who is writing it: the platform's answers. Texts are
// UTF-8.

// $XDG_STATE_HOME/travenquoridex/history.jsonl (by default ~/.local/state/…) on Linux,
// %LOCALAPPDATA%\travenquoridex\history.jsonl on Windows; empty when the system names no
// such folder.
std::string DefaultHistoryPath();

// The machine's name and the user's login name; empty when the system does not say.
std::string HostName();
std::string UserName();

// This process's id, as the history's records name it.
std::uint32_t ProcessId();

// Whether the process `id` is alive on this machine. An id the system has given to a new process
// since counts as alive: the answer is "maybe still going", never "surely dead".
bool ProcessAlive(std::uint32_t id);
