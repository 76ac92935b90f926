// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <CLI/CLI.hpp>
#include <string>

// The help of travenquoridex-cli as CLI11 has the commands and options from their tables:
// usage, then every command with its operands, every option (a command's own ones last), and
// the exit statuses (the application's footer), in columns as terminals show them.
class HelpFormatter : public CLI::Formatter {
  public:
    HelpFormatter();

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
    // "-q, --quiet": both names, as the manual page writes them.
    std::string make_option_name(const CLI::Option* option, bool positional) const override;
    // The value as the table names it, "--wait SECONDS" or "--simulate[=SCENARIO]".
    std::string make_option_opts(const CLI::Option* option) const override;
};

// "update FILE", "pack INPUT -o OUTPUT": a command with its operands and required options.
std::string CommandSynopsis(const CLI::App& command);

// The exit statuses with their meanings, one a line, for the help's end.
std::string ExitStatusHelp();
