// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Ctrl-C and SIGTERM (Ctrl-C, Ctrl-Break and the console's close on Windows), counted instead
// of ending the program, while an object of this class lives: a station lets the updates under
// way end before it stops. One at a time in a process.
class Interrupts {
  public:
    Interrupts();
    ~Interrupts();
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    // How many have come since the object was made.
    int Count() const;
};
