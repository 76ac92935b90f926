// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
