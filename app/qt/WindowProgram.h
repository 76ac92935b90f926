// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <memory>
#include <optional>
#include <string>

// What a window program (the tool, its demo) does before its window: answers --help and
// --version on the command line and ends, as Linux programs do, and opens the display, or says
// why it cannot and what to run instead. Every other argument is left to the program.
struct WindowProgram {
    const char* name;   // as installed: "travenquoridex-update"
    const char* usage;  // the --help text after "Usage: "
    // What to run where no window can open, one line a command.
    std::string insteadOfTheWindow;
};

// How to start travenquoridex-cli from where this program stands: by its name where it is
// installed beside this program in a folder on PATH, else by its path (beside this program, or
// where the build puts it); by its name when it is not found.
std::string CommandLineTool();

// With --help or --version among the arguments: prints the help, or the version and the
// licence, on stdout and answers the exit status (0). Otherwise nothing.
std::optional<int> AnswerInfoOption(int argc, char** argv, const WindowProgram& program);

// The application, on the display the environment names, or on the platform the user chose
// (QT_QPA_PLATFORM, -platform: the suites' offscreen one). Without any display it says so on
// stderr, with what to run instead, and answers null: the program ends with EX_UNAVAILABLE (69).
// A display named but not reachable is found by Qt itself, which would abort; the program then
// ends there with the same message and status.
std::unique_ptr<QApplication> OpenDisplay(int& argc, char** argv, const WindowProgram& program);
