#include "fuzz/FuzzChecks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "device/LinkState.h"
#include "engine/UpdateImage.h"
#include "engine/UpdatePacker.h"
#include "tests/support/Files.h"
#include "tests/support/Records.h"
#include "tests/support/SimRig.h"

namespace {

// The scripted device comes back from a restart at once; this long without its arrival means
// it is not coming.
constexpr std::chrono::milliseconds kRestartWait{250};

[[noreturn]] void Broken(const char* what, const std::string& transcript = {}) {
    std::fprintf(stderr, "property broken: %s\n%s", what, transcript.c_str());
    std::abort();
}

// Written once per process, in a folder that goes when the process ends.
const std::string& UpdateFile() {
    static testing_support::TempDir dir;
    // Records of 7, 124 and 130 bytes: one block, two full blocks, and a rest.
    static const std::string path =
        dir.Write("UH1_fuzz.led", FormatUpdateText(testing_support::ThreeRecordImage(3)));
    return path;
}

// "", or one to three digits and a percent sign.
bool IsPercentText(const std::string& text) {
    if (text.empty()) return true;
    const std::size_t digits = text.size() - 1;
    return digits >= 1 && digits <= 3 && text.back() == '%' &&
           std::all_of(text.begin(), text.end() - 1, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void CheckUpdateText(const std::uint8_t* data, std::size_t size) {
    static const auto image = std::make_unique<UpdateImage>();  // 128 KiB: made once
    const bool fits =
        ParseUpdateText(std::string_view(reinterpret_cast<const char*>(data), size), *image);
    if (image->size > kUpdateImageCapacity) Broken("the image outgrew its capacity");
    if (!fits && image->size != 0) Broken("a refused text left bytes in the image");
    const VerifyResult verified = VerifyUpdateImageDetailed(*image);
    if (!verified.ok) {
        if (verified.badOffset >= image->size) Broken("a bad record outside the image");
        return;
    }
    std::uint32_t offset = 0;
    std::uint32_t records = 0;
    while (offset < image->size) {
        if (image->size - offset < 4) Broken("a verified image ends in a fragment");
        const std::uint32_t recordSize = RecordSizeAt(*image, offset);
        if (recordSize < 4 || recordSize > image->size - offset)
            Broken("a verified record does not fit");
        offset += recordSize;
        ++records;
    }
    if (offset != image->size || records != verified.records)
        Broken("the walk disagrees with verification");
}

void CheckDeviceAnswers(const std::uint8_t* data, std::size_t size) {
    SimScenario scenario;
    scenario.scripted = true;
    scenario.restartMs = 0;
    for (std::size_t i = 0; i < size;) {
        SimScriptedAnswer answer;
        answer.count = data[i++] % 66;
        for (std::size_t b = 0; b < answer.count && i < size; ++b) answer.bytes[b] = data[i++];
        scenario.scriptedAnswers.push_back(answer);
    }
    testing_support::SimRig rig(scenario);
    rig.Start();
    rig.dialog.ChooseUpdateFile(UpdateFile());
    const UpdateOutcome outcome = rig.Update(kRestartWait);
    // The tool reads a reply where the answer leaves bytes of an earlier report in the buffer,
    // as the original did: it may await a restart that the device never makes. Every restart
    // the device did make must be followed to the end.
    const auto awaited =
        std::count(rig.outcomes.begin(), rig.outcomes.end(), UpdateOutcome::RestartPending);
    if (!testing_support::EndedForGood(outcome) && g_bRestartPending == 1 &&
        static_cast<long>(rig.device.Restarts()) >= awaited) {
        Broken("a restart was never resumed", rig.Transcript());
    }
    if (g_bDeviceFound != 0 || rig.device.OpenHandles() != 0)
        Broken("the device stayed open after the run", rig.Transcript());
    const int pos = rig.dialog.m_progress.GetPos();
    if (pos < 0 || pos > 100) Broken("the progress left 0..100", rig.Transcript());
    if (!IsPercentText(rig.dialog.m_progress.GetText()))
        Broken("the progress text is no percentage", rig.Transcript());
    if (rig.dialog.LogText().empty()) Broken("a run without a log line");
}
