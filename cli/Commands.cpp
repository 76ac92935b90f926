#include "cli/Commands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/MyUsbHidTestAppDlg.h"
#include "cli/Platform.h"
#include "device/LinkState.h"
#include "engine/UpdateImage.h"
#include "engine/UpdatePacker.h"

namespace {

// Restarts the command line follows in one update before it gives up on the device.
constexpr int kRestartLimit = 8;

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
            break;
    }
    return kExitRestartLost;
}

bool TargetPresent(CliPlatform& p) {
    const auto vid = static_cast<std::uint16_t>(p.vendorId.toUInt(nullptr, 16));
    const auto pid = static_cast<std::uint16_t>(p.productId.toUInt(nullptr, 16));
    for (const HidInterfaceInfo& info : p.platform->Enumerate()) {
        if (info.vendorId == vid && info.productId == pid) return true;
    }
    return false;
}

// Serves events until the target is listed or `seconds` have passed.
bool WaitForTarget(CliPlatform& p, int seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!TargetPresent(p)) {
        if (timer.elapsed() >= seconds * 1000LL) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void FinishJson(Reporter& reporter, UpdateOutcome outcome, int code) {
    reporter.Result(UpdateOutcomeName(outcome), code);
}

}  // namespace

int RunUpdateCommand(const CliOptions& options, Reporter& reporter) {
    QString error;
    std::unique_ptr<CliPlatform> p = MakePlatform(options, error);
    if (!p) {
        reporter.Error(error);
        return kExitUsage;
    }
    CMyUsbHidTestAppDlg dialog(*p->platform);
    dialog.SetPollPause(p->pause);
    dialog.SetDefaultIdentity(p->vendorId, p->productId);
    dialog.SetMessageBoxHandler(
        [&reporter](const QString& text, QMessageBox::Icon) { reporter.Error(text); });
    dialog.SetLogObserver([&reporter](const QString& entry) { reporter.LogEntry(entry); });
    dialog.SetProgressObserver([&reporter](std::uint32_t accepted, std::uint32_t total) {
        reporter.Progress(accepted, total);
    });

    UpdateOutcome final = UpdateOutcome::None;
    std::unique_ptr<QTimer> restartTimer;
    int restarts = 0;
    dialog.SetOutcomeObserver([&](UpdateOutcome outcome) {
        if (outcome == UpdateOutcome::RestartPending && ++restarts > kRestartLimit) {
            // The window follows a device through any number of restarts; a script must end.
            reporter.Error(
                QStringLiteral("the device restarted %1 times without opening its update mode")
                    .arg(kRestartLimit));
            QCoreApplication::exit(kExitRestartLost);
            return;
        }
        if (outcome == UpdateOutcome::RestartPending) {
            // The run goes on when the device comes back; give it --wait seconds to.
            restartTimer = std::make_unique<QTimer>();
            restartTimer->setSingleShot(true);
            QObject::connect(restartTimer.get(), &QTimer::timeout, [&reporter, &options] {
                reporter.Error(
                    QStringLiteral("the device did not come back from its restart within %1 s")
                        .arg(options.waitSeconds));
                QCoreApplication::exit(kExitRestartLost);
            });
            restartTimer->start(options.waitSeconds * 1000);
            return;
        }
        final = outcome;
        QCoreApplication::exit(ExitCodeFor(outcome));
    });

    dialog.RunStartUpSequence();
    if (g_bDeviceFound == 0 && options.waitSeconds > 0 && !WaitForTarget(*p, options.waitSeconds)) {
        reporter.Error(QStringLiteral("no device %1:%2 appeared within %3 s")
                           .arg(p->vendorId, p->productId)
                           .arg(options.waitSeconds));
        FinishJson(reporter, UpdateOutcome::NoDevice, kExitNoDevice);
        return kExitNoDevice;
    }
    dialog.ChooseUpdateFile(options.operands[0]);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.RunUpdate(); });
    const int code = QCoreApplication::exec();
    restartTimer.reset();
    dialog.CloseDevice();
    FinishJson(reporter, final == UpdateOutcome::None ? UpdateOutcome::RestartPending : final,
               code);

    if (!options.deviceDump.isEmpty() && p->simulated) {
        QFile dump(options.deviceDump);
        const auto bytes = p->simulated->AcceptedBytes();
        if (!dump.open(QIODevice::WriteOnly) ||
            dump.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
            reporter.Error(QStringLiteral("cannot write ") + options.deviceDump);
        }
    }
    return code;
}

int RunCheckCommand(const CliOptions& options, Reporter& reporter) {
    const QString path = options.operands[0];
    const QString name = QFileInfo(path).fileName();
    auto image = std::make_unique<UpdateImage>();
    const LoadOutcome loaded =
        LoadUpdateImage(QFile::encodeName(path).toStdString(), name.toStdString(), *image);
    QString problem;
    switch (loaded) {
        case LoadOutcome::Loaded:
            break;
        case LoadOutcome::CannotOpen:
            problem = QStringLiteral("cannot be opened");
            break;
        case LoadOutcome::WrongName:
            problem = QStringLiteral("the name does not begin with \"UH1\"");
            break;
        case LoadOutcome::TooLarge:
            problem = QStringLiteral("holds more than %1 byte values").arg(kUpdateImageCapacity);
            break;
    }
    const VerifyResult verified =
        problem.isEmpty() ? VerifyUpdateImageDetailed(*image) : VerifyResult{};
    if (problem.isEmpty() && !verified.ok) {
        problem = QStringLiteral("record %1 at offset %2 fails its check")
                      .arg(verified.records + 1)
                      .arg(verified.badOffset);
    }
    const int code = problem.isEmpty() ? kExitOk : kExitBadFile;
    if (reporter.JsonMode()) {
        QJsonObject o{{QStringLiteral("type"), QStringLiteral("check")},
                      {QStringLiteral("file"), path},
                      {QStringLiteral("ok"), problem.isEmpty()},
                      {QStringLiteral("bytes"), static_cast<qint64>(image->size)},
                      {QStringLiteral("records"), static_cast<qint64>(verified.records)}};
        if (!problem.isEmpty()) o[QStringLiteral("problem")] = problem;
        if (!verified.ok) o[QStringLiteral("badOffset")] = static_cast<qint64>(verified.badOffset);
        reporter.Json(o);
        reporter.Result(problem.isEmpty() ? "ok" : "bad-file", code);
    } else if (problem.isEmpty()) {
        if (!reporter.Quiet()) {
            std::printf("%s: %u bytes, %u records, every checksum good\n",
                        path.toUtf8().constData(), image->size, verified.records);
        }
    } else {
        reporter.Error(path + QStringLiteral(": ") + problem);
    }
    return code;
}

int RunListCommand(const CliOptions& options, Reporter& reporter) {
    QString error;
    std::unique_ptr<CliPlatform> p = MakePlatform(options, error);
    if (!p) {
        reporter.Error(error);
        return kExitUsage;
    }
    const auto vid = static_cast<std::uint16_t>(p->vendorId.toUInt(nullptr, 16));
    const auto pid = static_cast<std::uint16_t>(p->productId.toUInt(nullptr, 16));
    bool first = true;
    for (const HidInterfaceInfo& info : p->platform->Enumerate()) {
        // The tool opens the first interface that matches; later twins are not the target.
        const bool target = first && info.vendorId == vid && info.productId == pid;
        if (target) first = false;
        if (reporter.JsonMode()) {
            reporter.Json(
                {{QStringLiteral("type"), QStringLiteral("interface")},
                 {QStringLiteral("path"), QString::fromStdString(info.path)},
                 {QStringLiteral("vid"), CMyUsbHidTestAppDlg::NumberToText(info.vendorId, 16)},
                 {QStringLiteral("pid"), CMyUsbHidTestAppDlg::NumberToText(info.productId, 16)},
                 {QStringLiteral("version"), CMyUsbHidTestAppDlg::NumberToText(info.version, 16)},
                 {QStringLiteral("target"), target}});
        } else {
            std::printf("%c %-28s %04X:%04X  version %04X\n", target ? '*' : ' ', info.path.c_str(),
                        info.vendorId, info.productId, info.version);
        }
    }
    if (first) {
        reporter.Error(QStringLiteral("no interface with the ID %1:%2 is present")
                           .arg(p->vendorId, p->productId));
        return kExitNoDevice;
    }
    return kExitOk;
}

int RunPackCommand(const CliOptions& options, Reporter& reporter) {
    const QString output = options.output;
    if (!HasUpdateFileName(QFileInfo(output).fileName().toStdString())) {
        reporter.Error(
            QStringLiteral(
                "the output name must begin with \"UH1\" (the updater refuses others): ") +
            output);
        return kExitUsage;
    }
    QFile in(options.operands[0]);
    if (!in.open(QIODevice::ReadOnly)) {
        reporter.Error(QStringLiteral("cannot read ") + options.operands[0]);
        return kExitBadFile;
    }
    const QByteArray firmware = in.readAll();
    const auto size = static_cast<std::size_t>(options.recordSize);
    if (PackedSize(static_cast<std::size_t>(firmware.size()), size) > kUpdateImageCapacity) {
        reporter.Error(QStringLiteral("%1 bytes in records of %2 take %3 bytes; the image holds %4")
                           .arg(firmware.size())
                           .arg(size)
                           .arg(PackedSize(static_cast<std::size_t>(firmware.size()), size))
                           .arg(kUpdateImageCapacity));
        return kExitBadFile;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(firmware.constData());
    const std::string text =
        FormatUpdateText(PackRecords({bytes, static_cast<std::size_t>(firmware.size())}, size));
    QFile out(output);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size())) {
        reporter.Error(QStringLiteral("cannot write ") + output);
        return kExitBadFile;
    }
    return kExitOk;
}
