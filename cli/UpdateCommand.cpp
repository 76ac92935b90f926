// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/UpdateCommand.h"

#include <cstdio>
#include <memory>

#include "cli/DeviceChoice.h"
#include "cli/DeviceUpdate.h"
#include "cli/History.h"
#include "cli/Platform.h"
#include "cli/UpdateFile.h"
#include "cli/WholeFile.h"
#include "engine/UpdateOutcome.h"

namespace {

// Whether the run wrote to a device at all: not when none was found, when the one found was
// busy with another program's update, or when the choice among several was refused.
bool WroteToDevice(const DeviceUpdateResult& result) {
    return result.outcome != UpdateOutcome::NoDevice && result.outcome != UpdateOutcome::Busy &&
           result.exitCode != kExitUsage;
}

}  // namespace

int RunUpdateCommand(const CliOptions& options, Reporter& reporter) {
    std::string error;
    std::unique_ptr<CliPlatform> p = MakePlatform(options, error);
    if (!p) {
        reporter.Error(error);
        return kExitUsage;
    }
    if (options.paths.size() > 1) {
        reporter.Error("update takes one --path; station updates several devices at once");
        return kExitUsage;
    }
    const TargetCriteria criteria = Criteria(*p, options);
    // From before the first enumeration: a replay lists what the capture's tool saw first.
    if (!StartCapture(*p, options, criteria, error)) {
        reporter.Error(error);
        return kExitUsage;
    }
    // A file the procedure will refuse must not first cost the user the wait for a device, nor a
    // choice among devices: it is judged first, as everywhere else. The procedure still reads the
    // file itself, so that the log is the window's own, and refuses it before it writes to any
    // device.
    const UpdateFileExamination file = ExamineUpdateFile(options.file);
    // Nothing is written to any device, not even the version query of the search, while the
    // choice is open.
    if (file.problem.empty() &&
        RefuseAmbiguousChoice(p->platform->Enumerate(), criteria, *p, reporter)) {
        reporter.Result("ambiguous", kExitUsage);
        return kExitUsage;
    }
    HistoryBook history = OpenHistory(options, WarnOnStderr);
    const DeviceUpdateResult result = UpdateDevice(*p, options, criteria, file, reporter, history);
    const int code = result.exitCode;
    if (p->captureFile && p->captureFile->Failed()) {
        reporter.Error("the capture " + options.capture +
                       " could not be written to the end; it stops short of it");
    }
    // What went to the device, for the record the user keeps; a refused file's story is its
    // refusal, and after a run that wrote to no device the fingerprints would read as a write's.
    if (!reporter.JsonMode() && !reporter.Quiet() && file.problem.empty() && WroteToDevice(result))
        std::fputs(FingerprintLines(file).c_str(), stdout);

    if (!options.deviceDump.empty() && p->simulated) {
        SimulatedDevice* device = p->simulated->At(result.path);
        const auto bytes = (device ? *device : p->simulated->First()).AcceptedBytes();
        if (!WriteWhole(options.deviceDump, bytes.data(), bytes.size())) {
            reporter.Error("cannot write " + options.deviceDump);
        }
    }
    return code;
}
