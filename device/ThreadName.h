// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Names the calling thread for debuggers and `top -H`; does nothing where the platform has
// no such call.
#if defined(__linux__)
#include <pthread.h>
inline void SetCurrentThreadName(const char* name) {
    pthread_setname_np(pthread_self(), name);
}
#else
inline void SetCurrentThreadName(const char*) {}
#endif
