// travenquoridex-cli: the updater from a terminal. It drives the very same dialog object,
// update procedure, discovery and transport as the window, without showing the window.

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "app/MyUsbHidTestAppDlg.h"
#include "device/hidapi/HidapiPlatform.h"
#include "device/sim/SimulatedDevice.h"
#include "engine/UpdateImage.h"
#include "engine/UpdatePacker.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 64;
constexpr int kExitBadFile = 65;
constexpr int kExitNoDevice = 69;
constexpr int kExitNoResponse = 70;
constexpr int kExitRejected = 71;
constexpr int kExitRestartLost = 72;

void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: travenquoridex-cli update FILE [--simulate] [--wait SECONDS]\n"
                 "       travenquoridex-cli pack INPUT -o OUTPUT [--record-size N]\n"
                 "\n"
                 "update  writes FILE into the device and prints the log as it is written.\n"
                 "        --simulate uses the built-in simulated device instead of hardware.\n"
                 "pack    turns a raw firmware binary into an update file (records of N data\n"
                 "        bytes, default 60).\n"
                 "\n"
                 "exit status: 0 success, 64 usage, 65 bad file, 69 no device,\n"
                 "             70 device does not respond, 71 update rejected,\n"
                 "             72 the device did not come back after its restart\n");
}

int ExitCodeFor(UpdateOutcome outcome) {
    switch (outcome) {
        case UpdateOutcome::Succeeded:
        case UpdateOutcome::Completed:
            return kExitOk;
        case UpdateOutcome::NoFile:
        case UpdateOutcome::WrongName:
        case UpdateOutcome::BadFile:
        case UpdateOutcome::TooLarge:
            return kExitBadFile;
        case UpdateOutcome::NoDevice:
            return kExitNoDevice;
        case UpdateOutcome::NoResponse:
        case UpdateOutcome::Unresponsive:
            return kExitNoResponse;
        case UpdateOutcome::OpenFailed:
        case UpdateOutcome::Rejected:
            return kExitRejected;
        case UpdateOutcome::RestartPending:
        case UpdateOutcome::None:
            return kExitRestartLost;
    }
    return kExitRestartLost;
}

int RunUpdateCommand(const QString& file, bool simulate, int waitSeconds) {
    const auto vid =
        static_cast<std::uint16_t>(std::stoul(build_config::kDefaultVendorId, nullptr, 16));
    const auto pid =
        static_cast<std::uint16_t>(std::stoul(build_config::kDefaultProductId, nullptr, 16));
    std::unique_ptr<SimulatedDevice> simulated;
    std::unique_ptr<HidapiPlatform> hardware;
    HidPlatform* platform = nullptr;
    if (simulate) {
        SimScenario scenario;
        scenario.restartMs = 300;
        simulated =
            std::make_unique<SimulatedDevice>(scenario, SimulatedDevice::Clock::Real, vid, pid);
        platform = simulated.get();
    } else {
        hardware = std::make_unique<HidapiPlatform>();
        platform = hardware.get();
    }
    CMyUsbHidTestAppDlg dialog(*platform);
    if (simulated) dialog.SetPollPause(&simulated->Pause());

    int exitCode = kExitRestartLost;
    dialog.SetMessageBoxHandler([](const QString& text, QMessageBox::Icon) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    });
    dialog.SetLogObserver([](const QString& entry) {
        QString line = entry;
        line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        std::fputs(line.toUtf8().constData(), stdout);
        std::fflush(stdout);
    });
    dialog.SetOutcomeObserver([&exitCode](UpdateOutcome outcome) {
        // A restart is not an end: the run resumes when the device comes back.
        if (outcome == UpdateOutcome::RestartPending) return;
        exitCode = ExitCodeFor(outcome);
        QCoreApplication::exit(exitCode);
    });
    dialog.RunStartUpSequence();
    dialog.ChooseUpdateFile(file);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.RunUpdate(); });
    QTimer::singleShot(waitSeconds * 1000, &dialog, [] {
        std::fprintf(stderr, "travenquoridex-cli: the device did not come back in time\n");
        QCoreApplication::exit(kExitRestartLost);
    });
    const int code = QApplication::exec();
    dialog.CloseDevice();
    return code;
}

int RunPackCommand(const std::string& input, const std::string& output, std::size_t dataSize) {
    if (dataSize == 0 || dataSize > kMaxRecordData) {
        std::fprintf(stderr, "travenquoridex-cli: --record-size must be 1..%zu\n", kMaxRecordData);
        return kExitUsage;
    }
    const std::string name = output.substr(output.find_last_of('/') + 1);
    if (!HasUpdateFileName(name)) {
        std::fprintf(stderr, "travenquoridex-cli: the output name must begin with \"UH1\"\n");
        return kExitUsage;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "travenquoridex-cli: cannot read %s\n", input.c_str());
        return kExitBadFile;
    }
    const std::vector<std::uint8_t> firmware((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
    if (PackedSize(firmware.size(), dataSize) > kUpdateImageCapacity) {
        std::fprintf(stderr, "travenquoridex-cli: %zu bytes do not fit the %u-byte image\n",
                     firmware.size(), kUpdateImageCapacity);
        return kExitBadFile;
    }
    const std::string text = FormatUpdateText(PackRecords(firmware, dataSize));
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        std::fprintf(stderr, "travenquoridex-cli: cannot write %s\n", output.c_str());
        return kExitBadFile;
    }
    return kExitOk;
}

void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Qt's own warnings (a missing runtime folder and the like) are no concern of a user
    // flashing a device; real failures still show.
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The dialog object works without a screen; this program never shows it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietQtMessages);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("travenquoridex-cli"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        PrintUsage(args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    if (args[0] == QLatin1String("--version")) {
        std::printf("travenquoridex-cli %s\n", build_config::kVersion);
        return kExitOk;
    }
    QStringList positional;
    bool simulate = false;
    int waitSeconds = 30;
    QString output;
    std::size_t recordSize = 60;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--simulate")) {
            simulate = true;
        } else if (a == QLatin1String("--wait") && i + 1 < args.size()) {
            waitSeconds = args[++i].toInt();
        } else if (a == QLatin1String("-o") && i + 1 < args.size()) {
            output = args[++i];
        } else if (a == QLatin1String("--record-size") && i + 1 < args.size()) {
            recordSize = args[++i].toULongLong();
        } else if (a.startsWith(QLatin1Char('-'))) {
            std::fprintf(stderr, "travenquoridex-cli: unknown option %s\n", a.toUtf8().constData());
            return kExitUsage;
        } else {
            positional << a;
        }
    }
    if (args[0] == QLatin1String("update") && positional.size() == 1) {
        return RunUpdateCommand(positional[0], simulate, waitSeconds);
    }
    if (args[0] == QLatin1String("pack") && positional.size() == 1 && !output.isEmpty()) {
        return RunPackCommand(QFile::encodeName(positional[0]).toStdString(),
                              QFile::encodeName(output).toStdString(), recordSize);
    }
    PrintUsage(stderr);
    return kExitUsage;
}
