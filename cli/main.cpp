// travenquoridex-cli: the updater from a terminal. It drives the very same dialog object,
// update procedure, discovery and transport as the window, without showing the window.

#include <QApplication>
#include <cstdio>

#include "BuildConfig.h"
#include "cli/Commands.h"

namespace {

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

    QString error;
    const auto options = ParseOptions(QCoreApplication::arguments().mid(1), error);
    if (!options) {
        std::fprintf(stderr, "travenquoridex-cli: %s\n\n%s", error.toUtf8().constData(), kUsage);
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (options->version) {
        std::printf("travenquoridex-cli %s\n", build_config::kVersion);
        return kExitOk;
    }
    Reporter reporter(options->json, options->quiet);
    if (options->command == QLatin1String("update")) return RunUpdateCommand(*options, reporter);
    if (options->command == QLatin1String("check")) return RunCheckCommand(*options, reporter);
    if (options->command == QLatin1String("list")) return RunListCommand(*options, reporter);
    return RunPackCommand(*options, reporter);
}
