#include "cli/Options.h"

#include <cctype>
#include <charconv>

#include "cli/Commands.h"

namespace {

struct OptionHelp {
    const char* synopsis;
    const char* help;
};

// The options as the help text lists them; the parser below reads the same names.
constexpr OptionHelp kOptionHelp[] = {
    {"--vid HEX --pid HEX", "the device's vendor and product ID (default: the built-in pair)"},
    {"--wait SECONDS",
     "how long to wait for the device to appear at the start and to\n"
     "come back after its restart (default 10)"},
    {"--simulate[=SCENARIO]",
     "the simulated device instead of hardware, optionally scripted by\n"
     "a scenario file (see samples/scenarios/)"},
    {"--device-dump FILE", "with --simulate: write the bytes the device accepted to FILE"},
    {"--record-size N", "pack: data bytes per record, 1 to 65533 (default 60)"},
    {"--json", "one JSON object a line: log lines, progress, the result"},
    {"--quiet", "print nothing but errors"},
    {"--help, --version", ""},
};

struct ExitHelp {
    int status;
    const char* meaning;
};

constexpr ExitHelp kExitHelp[] = {
    {kExitOk, "success"},
    {kExitUsage, "wrong command line"},
    {kExitBadFile, "bad update file (cannot be read, wrong name, bad record, too large)"},
    {kExitNoDevice, "no device"},
    {kExitNoResponse, "the device does not respond"},
    {kExitRejected, "the device rejected the update"},
    {kExitRestartLost, "the device did not come back from its restart"},
};

// "  synopsis" padded to a column of 25, the help's later lines indented to it.
void AddEntry(std::string& out, const std::string& synopsis, const std::string& help) {
    constexpr std::size_t kColumn = 25;
    std::string line = "  " + synopsis;
    if (help.empty()) {
        out += line + "\n";
        return;
    }
    line.resize(std::max(kColumn, line.size() + 1), ' ');
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = help.find('\n', start);
        out += line + help.substr(start, end - start) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
        line.assign(kColumn, ' ');
    }
}

bool HexId(const std::string& text, std::string& out) {
    if (text.empty() || text.size() > 4) return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    out.assign(4 - text.size(), '0');
    for (char c : text) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return true;
}

bool WholeNumber(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

std::string Usage() {
    std::string out = "usage: travenquoridex-cli COMMAND [OPTIONS]\n\ncommands:\n";
    for (const CliCommand& c : CliCommands()) AddEntry(out, c.synopsis, c.help);
    out += "\noptions:\n";
    for (const OptionHelp& o : kOptionHelp) AddEntry(out, o.synopsis, o.help);
    out += "\nexit status:\n";
    for (const ExitHelp& e : kExitHelp) {
        std::string code = std::to_string(e.status);
        code.resize(4, ' ');
        out += "  " + code + e.meaning + "\n";
    }
    return out;
}

std::optional<CliOptions> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    CliOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--simulate") {
            o.simulate = true;
        } else if (a.starts_with("--simulate=")) {
            o.simulate = true;
            o.scenarioFile = a.substr(11);
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--quiet" || a == "-q") {
            o.quiet = true;
        } else if (a == "--vid" || a == "--pid") {
            if (!value(v)) return std::nullopt;
            if (!HexId(v, a == "--vid" ? o.vendorId : o.productId)) {
                error = a + " takes one to four hexadecimal digits, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--wait") {
            if (!value(v)) return std::nullopt;
            if (!WholeNumber(v, o.waitSeconds) || o.waitSeconds < 0 || o.waitSeconds > 86400) {
                error = "--wait takes seconds from 0 to 86400";
                return std::nullopt;
            }
        } else if (a == "--record-size") {
            if (!value(v)) return std::nullopt;
            if (!WholeNumber(v, o.recordSize) || o.recordSize < 1 || o.recordSize > 65533) {
                error = "--record-size takes a number from 1 to 65533";
                return std::nullopt;
            }
        } else if (a == "-o" || a == "--output") {
            if (!value(o.output)) return std::nullopt;
        } else if (a == "--device-dump") {
            if (!value(o.deviceDump)) return std::nullopt;
        } else if (a.starts_with('-') && a.size() > 1) {
            error = "unknown option " + a;
            return std::nullopt;
        } else if (o.command.empty()) {
            o.command = a;
        } else {
            o.operands.push_back(a);
        }
    }
    if (o.help || o.version) return o;
    const CliCommand* command = FindCliCommand(o.command);
    if (command == nullptr) {
        error = o.command.empty() ? "no command given" : "unknown command " + o.command;
        return std::nullopt;
    }
    if (o.operands.size() != command->operands) {
        error = o.command + (command->operands == 1 ? " takes one file" : " takes no file");
        return std::nullopt;
    }
    if (o.command == "pack" && o.output.empty()) {
        error = "pack needs -o OUTPUT";
        return std::nullopt;
    }
    return o;
}
