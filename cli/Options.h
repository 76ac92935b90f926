#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The command line of travenquoridex-cli.
struct CliOptions {
    QString command;  // update, check, list, pack
    QStringList operands;
    QString vendorId;  // four hex digits, upper case; empty: the built-in pair
    QString productId;
    int waitSeconds = 10;
    bool simulate = false;
    QString scenarioFile;  // with --simulate=FILE
    bool json = false;
    bool quiet = false;
    QString output;       // pack -o
    int recordSize = 60;  // pack --record-size
    QString deviceDump;   // --device-dump FILE: the simulated device's accepted bytes
    bool help = false;
    bool version = false;
};

// The options, or nullopt with `error` saying what is wrong.
std::optional<CliOptions> ParseOptions(const QStringList& args, QString& error);

extern const char kUsage[];

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 64;
inline constexpr int kExitBadFile = 65;
inline constexpr int kExitNoDevice = 69;
inline constexpr int kExitNoResponse = 70;
inline constexpr int kExitRejected = 71;
inline constexpr int kExitRestartLost = 72;
