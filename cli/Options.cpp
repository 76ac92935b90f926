// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "BuildConfig.h"
#include "cli/Commands.h"
#include "cli/HelpFormatter.h"
#include "cli/OptionTable.h"
#include "cli/Samples.h"
#include "history/HistoryPlace.h"

namespace {

constexpr const char* kProgram = "travenquoridex-cli";

bool AllDigits(const std::string& text, bool hexadecimal) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [hexadecimal](unsigned char c) {
        return (hexadecimal ? std::isxdigit(c) : std::isdigit(c)) != 0;
    });
}

// CLI11 reads a whole number as C's strtol with base 0 does, "010" as eight and "0x10" as
// sixteen; a user who types "010" seconds means ten, and "0x10" is no number of seconds. The
// range is checked after this, by CLI11.
CLI::Validator DecimalOnly() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const std::size_t sign = text.starts_with('-') ? 1 : 0;
            std::string digits = text.substr(sign);
            if (!AllDigits(digits, false)) return "Value " + text + " is not a decimal number";
            digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
            text = text.substr(0, sign) + digits;
            return {};
        },
        "");
}

// Vendor and product IDs are kept as the dialog's fields show them: four upper-case digits.
CLI::Validator HexId() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (text.size() > 4 || !AllDigits(text, true)) {
                return "Value " + text + " is not one to four hexadecimal digits";
            }
            std::string id(4 - text.size(), '0');
            for (char c : text)
                id += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            text = id;
            return {};
        },
        "");
}

std::string HelpText(const CliOptionRow& row) {
    std::string text = row.help;
    const std::string samples = "{samples}";
    if (const std::size_t at = text.find(samples); at != std::string::npos) {
        text.replace(at, samples.size(), ScenarioSamplesDir());
    }
    const std::string history = "{history}";
    if (const std::size_t at = text.find(history); at != std::string::npos) {
        const std::string place = DefaultHistoryPath();
        text.replace(at, history.size(),
                     place.empty() ? "none (the system names no state folder)" : place);
    }
    if (row.kind == OptionKind::Number) {
        const CliOptions defaults;
        text += " (" + std::to_string(row.min) + " to " + std::to_string(row.max) + ", default " +
                std::to_string(defaults.*std::get<int CliOptions::*>(row.field)) + ")";
    }
    return text;
}

// "--wait SECONDS", "--simulate[=SCENARIO]": how the value is written after the name.
std::string ValueText(const CliOptionRow& row) {
    const std::string value = row.value;
    if (value.empty()) return {};
    return row.kind == OptionKind::Scenario ? "[=" + value + "]" : " " + value;
}

CLI::Option* AddOption(CLI::App& app, const CliOptionRow& row, CliOptions& o) {
    const std::string help = HelpText(row);
    switch (row.kind) {
        case OptionKind::Flag:
            return app.add_flag(row.names, o.*std::get<bool CliOptions::*>(row.field), help);
        case OptionKind::Text:
            return app.add_option(row.names, o.*std::get<std::string CliOptions::*>(row.field),
                                  help);
        case OptionKind::TextList:
            return app.add_option(
                row.names, o.*std::get<std::vector<std::string> CliOptions::*>(row.field), help);
        case OptionKind::HexId:
            return app
                .add_option(row.names, o.*std::get<std::string CliOptions::*>(row.field), help)
                ->transform(HexId());
        case OptionKind::Number:
            return app.add_option(row.names, o.*std::get<int CliOptions::*>(row.field), help)
                ->transform(DecimalOnly())
                ->check(CLI::Range(row.min, row.max).description(""));
        case OptionKind::Scenario:
            // A flag, so that "--simulate list" is the flag and a command; a scenario comes
            // only after "=".
            return app.add_flag(std::string(row.names) + "{}",
                                o.*std::get<std::optional<std::string> CliOptions::*>(row.field),
                                help);
        case OptionKind::Help:
            return app.set_help_flag(row.names, help);
        case OptionKind::Version:
            return app.set_version_flag(row.names,
                                        std::string(kProgram) + " " + build_config::kVersion +
                                            "\n" + build_config::kCopyright + "\n" +
                                            build_config::kLicenseNotice,
                                        help);
    }
    return nullptr;
}

// The commands and options of the tables as one CLI11 application, its values going to `o`.
void Describe(CLI::App& app, CliOptions& o) {
    app.name(kProgram);
    app.formatter(std::make_shared<HelpFormatter>());
    app.footer(ExitStatusHelp());
    // Options of every command may stand before or after it.
    app.fallthrough();
    app.require_subcommand(0, 1);
    // A path is a path on every system: CLI11 would take "/tmp/UH1_x.led" on Windows for the
    // option "tmp/UH1_x.led", and the file for missing.
    app.allow_windows_style_options(false);
    for (const CliCommand& c : CliCommands()) {
        CLI::App* command = app.add_subcommand(c.name, c.help);
        command->allow_windows_style_options(false);
        // Help is the application's: "update --help" falls through to it.
        command->set_help_flag();
        if (*c.operand != '\0') command->add_option(c.operand, o.file)->required();
    }
    for (const CliOptionRow& row : CliOptionTable()) {
        CLI::App* owner = *row.command == '\0' ? &app : app.get_subcommand(row.command);
        CLI::Option* option = AddOption(*owner, row, o);
        option->option_text(ValueText(row))->required(row.required);
        if (*row.value != '\0') option->type_name(row.value);
        // As with most programs, a repeated option's last value counts, except where each
        // value names one more of something.
        option->multi_option_policy(row.kind == OptionKind::TextList
                                        ? CLI::MultiOptionPolicy::TakeAll
                                        : CLI::MultiOptionPolicy::TakeLast);
    }
}

std::string CommandNames() {
    std::string names;
    for (const CliCommand& c : CliCommands())
        names += std::string(names.empty() ? "" : ", ") + c.name;
    return names;
}

// The edits (insertions, deletions, replacements) that make `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The long option of the table that `word` ("--simulat=x") most likely misspells; empty when
// none is close enough to be a slip of the keys rather than another word.
std::string ClosestOption(const std::string& word) {
    if (!word.starts_with("--")) return {};
    const std::string typed = word.substr(0, word.find('='));
    std::string best;
    std::size_t bestDistance = 3;  // two slips at most
    for (const CliOptionRow& row : CliOptionTable()) {
        std::string_view names = row.names;
        while (!names.empty()) {
            const std::string_view name = names.substr(0, names.find(','));
            names.remove_prefix(std::min(names.size(), name.size() + 1));
            if (!name.starts_with("--")) continue;
            const std::size_t distance = EditDistance(typed, name);
            // A short name is not read into from half its letters; a name of the table given
            // whole belongs to another command, which is no slip.
            if (distance > 0 && distance < bestDistance && 2 * distance < name.size() - 2) {
                best = name;
                bestDistance = distance;
            }
        }
    }
    return best;
}

std::string NotExpected(const std::vector<std::string>& words) {
    std::string text = words.size() > 1 ? "The following arguments were not expected:"
                                        : "The following argument was not expected:";
    for (const std::string& word : words) text += " " + word;
    for (const std::string& word : words) {
        if (const std::string meant = ClosestOption(word); !meant.empty())
            return text + "; did you mean " + meant + "?";
    }
    return text;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine result;
    CLI::App app;
    Describe(app, result.options);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        result.action = ParsedCommandLine::Action::Print;
        result.text = app.help();
        return result;
    } catch (const CLI::CallForVersion& e) {
        result.action = ParsedCommandLine::Action::Print;
        result.text = std::string(e.what()) + "\n";
        return result;
    } catch (const CLI::ParseError& e) {
        result.text = e.what();
        // CLI11 names the words it did not take last first; the user wrote them first first.
        const std::vector<std::string> extras = app.remaining(true);
        if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr && !extras.empty())
            result.text = NotExpected(extras);
        // A word where the command should be is a command that does not exist.
        const auto left = app.remaining();
        if (app.get_subcommands().empty() && !left.empty() && !left[0].starts_with('-')) {
            result.text = "unknown command " + left[0] + "; the commands are " + CommandNames();
        }
        return result;
    }
    if (app.get_subcommands().empty()) {
        result.text = "no command given; the commands are " + CommandNames();
        return result;
    }
    result.options.command = app.get_subcommands()[0]->get_name();
    result.action = ParsedCommandLine::Action::Run;
    return result;
}
