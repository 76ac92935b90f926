// SPDX-License-Identifier: GPL-3.0-or-later
#include <csignal>

#include "cli/Interrupts.h"

namespace {

// A signal handler can reach nothing but a static of this kind.
volatile std::sig_atomic_t g_interrupts = 0;

extern "C" void CountInterrupt(int) {
    g_interrupts = g_interrupts + 1;
}

struct sigaction g_before[2];
constexpr int kSignals[2] = {SIGINT, SIGTERM};

}  // namespace

Interrupts::Interrupts() {
    g_interrupts = 0;
    struct sigaction counting {};
    counting.sa_handler = CountInterrupt;
    sigemptyset(&counting.sa_mask);
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &counting, &g_before[i]);
}

Interrupts::~Interrupts() {
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &g_before[i], nullptr);
}

int Interrupts::Count() const {
    return g_interrupts;
}
