// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/HelpFormatter.h"

#include <sstream>

#include "cli/ReplayOutcome.h"
#include "engine/UpdateOutcome.h"

namespace {

// The help's first column; a longer name pushes its text to the next line.
constexpr std::size_t kColumn = 25;

// A meaning that runs over one line carries its own line break and six spaces, the width that
// ExitStatusHelp puts before the text of the first line.
struct ExitHelp {
    int status;
    const char* meaning;
};

constexpr ExitHelp kExitHelp[] = {
    {kExitOk, "success"},
    {kExitUsage, "wrong command line"},
    {kExitBadFile,
     "bad update file (cannot be read, wrong name, bad record, too large), or\n"
     "      an input or history that cannot be read"},
    {kExitNoDevice, "no device"},
    {kExitNoResponse, "the device does not respond"},
    {kExitRejected, "the device rejected the update"},
    {kExitRestartLost, "the device did not come back from its restart"},
    {kExitLockFailed, "the device cannot be locked, so nothing was written to it"},
    {kExitBusy, "another program is updating the device"},
    {kExitReplayStopped, "the update sent what the replayed capture does not hold"},
};

}  // namespace

HelpFormatter::HelpFormatter() {
    column_width(kColumn);
}

std::string HelpFormatter::make_option_name(const CLI::Option* option, bool positional) const {
    if (positional) return option->get_name(true, false);
    // Each name is added with a comma and a space before it, and the first pair is cut off at the
    // end: ", -q, --quiet" becomes "-q, --quiet". The cut needs at least one name, which an option
    // that is not positional has.
    std::string names;
    for (const std::string& name : option->get_snames()) names += ", -" + name;
    for (const std::string& name : option->get_lnames()) names += ", --" + name;
    return names.substr(2);
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    // The option text alone replaces what CLI11 would add by itself, such as the type or the
    // default value.
    return option->get_option_text();
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
    // CLI11 hands the help to the command given, if any ("update --help"); the one help of the
    // program covers them all.
    while (app->get_parent() != nullptr) app = app->get_parent();
    std::ostringstream out;
    out << "usage: " << app->get_name() << " COMMAND [OPTIONS]\n\ncommands:\n";
    // The empty filter asks for all commands defined; the call without an argument would give only
    // those parsed from the command line.
    const auto commands = app->get_subcommands({});
    for (const CLI::App* command : commands) {
        CLI::detail::format_help(out, CommandSynopsis(*command), command->get_description(),
                                 kColumn);
    }
    out << "\noptions:\n";
    // Operands are left out here because the synopsis of their command already shows them.
    const auto named = [](const CLI::Option* option) { return option->nonpositional(); };
    for (const CLI::Option* option : app->get_options(named)) out << make_option(option, false);
    // An option that several commands define is printed once for each of them.
    for (const CLI::App* command : commands) {
        for (const CLI::Option* option : command->get_options(named)) {
            out << make_option(option, false);
        }
    }
    out << "\n" << make_footer(app);
    return out.str();
}

std::string CommandSynopsis(const CLI::App& command) {
    std::string synopsis = command.get_name();
    for (const CLI::Option* option : command.get_options({})) {
        if (option->get_positional()) {
            synopsis += " " + option->get_name(true, false);
        } else if (option->get_required()) {
            // The short name wins if there is one, as in "-o" for "pack INPUT -o OUTPUT";
            // otherwise the first long name is needed. The option text follows directly, so it has
            // to bring its own space.
            synopsis += " " +
                        (option->get_snames().empty() ? "--" + option->get_lnames()[0]
                                                      : "-" + option->get_snames()[0]) +
                        option->get_option_text();
        }
    }
    return synopsis;
}

std::string ExitStatusHelp() {
    std::string out = "exit status:";
    for (const ExitHelp& e : kExitHelp) {
        std::string code = std::to_string(e.status);
        // Pads the status to four characters so the meanings line up: "0" gets three spaces, "75"
        // two.
        code.resize(4, ' ');
        out += "\n  " + code + e.meaning;
    }
    return out;
}
