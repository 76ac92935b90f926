// travenquoridex-cli: the updater from a terminal. It drives the very same dialog class,
// update procedure, discovery and transport as the window, with a window that shows nothing.

#include <cstdio>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "cli/Commands.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string error;
    const auto options = ParseOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "travenquoridex-cli: %s\n\n%s", error.c_str(), Usage().c_str());
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(Usage().c_str(), stdout);
        return kExitOk;
    }
    if (options->version) {
        std::printf("travenquoridex-cli %s\n", build_config::kVersion);
        return kExitOk;
    }
    Reporter reporter(options->json, options->quiet);
    return FindCliCommand(options->command)->run(*options, reporter);
}
