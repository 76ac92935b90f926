#include "cli/Options.h"

#include <QRegularExpression>

const char kUsage[] =
    "usage: travenquoridex-cli COMMAND [OPTIONS]\n"
    "\n"
    "commands:\n"
    "  update FILE            write FILE into the device, printing the log as it is written;\n"
    "                         follows the device through its restart and resumes by itself\n"
    "  check FILE             load and verify FILE without touching any device\n"
    "  list                   the HID interfaces present; the target is marked with *\n"
    "  pack INPUT -o OUTPUT   turn the raw firmware INPUT into the update file OUTPUT\n"
    "\n"
    "options:\n"
    "  --vid HEX --pid HEX    the device's vendor and product ID (default: the built-in pair)\n"
    "  --wait SECONDS         how long to wait for the device to appear at the start and to\n"
    "                         come back after its restart (default 10)\n"
    "  --simulate[=SCENARIO]  the simulated device instead of hardware, optionally scripted by\n"
    "                         a scenario file (see samples/scenarios/)\n"
    "  --device-dump FILE     with --simulate: write the bytes the device accepted to FILE\n"
    "  --record-size N        pack: data bytes per record, 1 to 65533 (default 60)\n"
    "  --json                 one JSON object a line: log lines, progress, the result\n"
    "  --quiet                print nothing but errors\n"
    "  --help, --version\n"
    "\n"
    "exit status:\n"
    "  0   success\n"
    "  64  wrong command line\n"
    "  65  bad update file (cannot be read, wrong name, bad record, too large)\n"
    "  69  no device\n"
    "  70  the device does not respond\n"
    "  71  the device rejected the update\n"
    "  72  the device did not come back from its restart\n";

namespace {

bool HexId(const QString& text, QString& out) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,4}$"));
    if (!hex.match(text).hasMatch()) return false;
    out = text.toUpper().rightJustified(4, QLatin1Char('0'));
    return true;
}

}  // namespace

std::optional<CliOptions> ParseOptions(const QStringList& args, QString& error) {
    CliOptions o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](QString& out) {
            if (i + 1 >= args.size()) {
                error = a + QStringLiteral(" needs a value");
                return false;
            }
            out = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--version")) {
            o.version = true;
        } else if (a == QLatin1String("--simulate")) {
            o.simulate = true;
        } else if (a.startsWith(QLatin1String("--simulate="))) {
            o.simulate = true;
            o.scenarioFile = a.mid(11);
        } else if (a == QLatin1String("--json")) {
            o.json = true;
        } else if (a == QLatin1String("--quiet") || a == QLatin1String("-q")) {
            o.quiet = true;
        } else if (a == QLatin1String("--vid") || a == QLatin1String("--pid")) {
            if (!value(v)) return std::nullopt;
            if (!HexId(v, a == QLatin1String("--vid") ? o.vendorId : o.productId)) {
                error =
                    a + QStringLiteral(" takes one to four hexadecimal digits, not '") + v + '\'';
                return std::nullopt;
            }
        } else if (a == QLatin1String("--wait")) {
            bool ok = false;
            if (!value(v)) return std::nullopt;
            o.waitSeconds = v.toInt(&ok);
            if (!ok || o.waitSeconds < 0 || o.waitSeconds > 86400) {
                error = QStringLiteral("--wait takes seconds from 0 to 86400");
                return std::nullopt;
            }
        } else if (a == QLatin1String("--record-size")) {
            bool ok = false;
            if (!value(v)) return std::nullopt;
            o.recordSize = v.toInt(&ok);
            if (!ok || o.recordSize < 1 || o.recordSize > 65533) {
                error = QStringLiteral("--record-size takes a number from 1 to 65533");
                return std::nullopt;
            }
        } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
            if (!value(o.output)) return std::nullopt;
        } else if (a == QLatin1String("--device-dump")) {
            if (!value(o.deviceDump)) return std::nullopt;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            error = QStringLiteral("unknown option ") + a;
            return std::nullopt;
        } else if (o.command.isEmpty()) {
            o.command = a;
        } else {
            o.operands << a;
        }
    }
    if (o.help || o.version) return o;
    struct Shape {
        const char* name;
        qsizetype operands;
    };
    for (const Shape& s :
         {Shape{"update", 1}, Shape{"check", 1}, Shape{"list", 0}, Shape{"pack", 1}}) {
        if (o.command != QLatin1String(s.name)) continue;
        if (o.operands.size() != s.operands) {
            error = o.command +
                    QString::fromLatin1(s.operands == 1 ? " takes one file" : " takes no file");
            return std::nullopt;
        }
        if (o.command == QLatin1String("pack") && o.output.isEmpty()) {
            error = QStringLiteral("pack needs -o OUTPUT");
            return std::nullopt;
        }
        return o;
    }
    error = o.command.isEmpty() ? QStringLiteral("no command given")
                                : QStringLiteral("unknown command ") + o.command;
    return std::nullopt;
}
