// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// A new attempt's id: 128 random bits as 32 hexadecimal digits, unique across the processes
// and machines that may share one history file.
std::string NewAttemptId();
