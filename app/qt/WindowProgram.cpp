// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/qt/WindowProgram.h"

#include <sysexits.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "BuildConfig.h"

namespace {

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

bool HasArgument(int argc, char** argv, std::string_view wanted) {
    for (int i = 1; i < argc; ++i) {
        if (wanted == argv[i]) return true;
    }
    return false;
}

// Whether Qt may find a platform to open a window on. A display named but not reachable
// passes here; Qt finds that out itself.
bool PlatformAvailable(int argc, char** argv) {
    if (Set("QT_QPA_PLATFORM") || HasArgument(argc, argv, "-platform")) return true;
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return true;
    // A Wayland session's compositor answers on its default socket without WAYLAND_DISPLAY.
    const char* session = std::getenv("XDG_SESSION_TYPE");
    return session != nullptr && std::strcmp(session, "wayland") == 0;
}

void SayNoWindow(const WindowProgram& program, const std::string& why) {
    std::fprintf(stderr, "%s: %s, so the window cannot open.\n%s", program.name, why.c_str(),
                 program.insteadOfTheWindow.c_str());
    std::fflush(stderr);
}

// Qt ends the process with qFatal when no platform plugin can start (a display named but not
// reachable, no plugin for the platform asked for): the message handler of the program's
// start says what happened in the program's words, and ends it with the program's status
// instead of the abort. Process-wide, as Qt's message handler is; only set while the
// application is being made.
struct StartHandler {
    const WindowProgram* program = nullptr;
    QtMessageHandler previous = nullptr;
};

StartHandler& Start() {
    static StartHandler start;
    return start;
}

void OnStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const StartHandler& start = Start();
    if (type != QtFatalMsg || start.program == nullptr) {
        if (start.previous != nullptr) start.previous(type, context, message);
        return;
    }
    const char* display = std::getenv("DISPLAY");
    std::string why = "no display could be opened";
    if (display != nullptr && *display != '\0') why += std::string(" (DISPLAY=") + display + ")";
    SayNoWindow(*start.program, why);
    std::_Exit(EX_UNAVAILABLE);
}

bool OnPath(const std::filesystem::path& folder) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::error_code error;
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view entry = rest.substr(0, colon);
        if (!entry.empty() && std::filesystem::equivalent(entry, folder, error)) return true;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

}  // namespace

std::string CommandLineTool() {
    constexpr const char* kName = "travenquoridex-cli";
    std::error_code error;
    const std::filesystem::path here =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (error) return kName;
    // Installed together, or in the build folder (app/qt/ and cli/ side by side).
    for (const std::filesystem::path& candidate : {here / kName, here / "../../cli" / kName}) {
        if (!std::filesystem::is_regular_file(candidate, error)) continue;
        if (candidate.parent_path() == here && OnPath(here)) return kName;
        const std::filesystem::path tidy = std::filesystem::weakly_canonical(candidate, error);
        return error ? candidate.string() : tidy.string();
    }
    return kName;
}

std::optional<int> AnswerInfoOption(int argc, char** argv, const WindowProgram& program) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") {
            std::printf("Usage: %s", program.usage);
            return 0;
        }
        if (argument == "--version") {
            std::printf("%s %s\n%s\n%s\n", program.name, build_config::kVersion,
                        build_config::kCopyright, build_config::kLicenseNotice);
            return 0;
        }
    }
    return std::nullopt;
}

std::unique_ptr<QApplication> OpenDisplay(int& argc, char** argv, const WindowProgram& program) {
    if (!PlatformAvailable(argc, argv)) {
        SayNoWindow(program, "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)");
        return nullptr;
    }
    Start() = {&program, qInstallMessageHandler(OnStartMessage)};
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(Start().previous);
    Start() = {};
    return application;
}
