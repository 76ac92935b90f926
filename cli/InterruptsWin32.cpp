// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <atomic>

#include "cli/Interrupts.h"

namespace {

// The console calls its handler on a thread of its own, which can reach nothing but a static.
std::atomic<int> g_interrupts{0};

BOOL WINAPI CountInterrupt(DWORD) {
    g_interrupts.fetch_add(1);
    return TRUE;
}

}  // namespace

Interrupts::Interrupts() {
    g_interrupts = 0;
    SetConsoleCtrlHandler(CountInterrupt, TRUE);
}

Interrupts::~Interrupts() {
    SetConsoleCtrlHandler(CountInterrupt, FALSE);
}

int Interrupts::Count() const {
    return g_interrupts.load();
}
