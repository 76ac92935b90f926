// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/fuzz/FuzzChecks.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// Records of 7, 124 and 130 bytes: one block, two full blocks, and a rest.
const std::vector<std::uint8_t>& UpdateImageBytes() {
    static const std::vector<std::uint8_t> image = testing_support::ThreeRecordImage(3);
    return image;
}

// Written once per process, in a folder that goes when the process ends.
const std::string& UpdateFile() {
    static testing_support::TempDir dir;
    static const std::string path = dir.Write("UH1_fuzz.led", FormatUpdateText(UpdateImageBytes()));
    return path;
}

// The update procedure as its rules state it, written apart from the dialog's code: the log
// lines that a device giving these answers must draw, in order, and where the progress bar
// stands at the end. The scripted device answers every report at once with the next answer of
// its script, so an answer always belongs to the report just sent.
class ProcedureModel {
  public:
    ProcedureModel(const std::vector<SimScriptedAnswer>& answers,
                   const std::vector<std::uint8_t>& image)
        : m_answers(answers), m_image(image) {}

    // The search at start-up, then one press of "Update" with every run a restart resumes.
    void Run() {
        Say("Device Connected.");
        const std::size_t count = Count(Send());
        if (count == 0) {
            Say("Error: The update device has no response!");
        } else if (count > 1) {
            Say("Found the TRAVENQUORIDEX Device.");
        }
        while (RunOnce()) {
        }
    }

    std::vector<std::string> lines;
    std::string barText;  // the start-up leaves the bar hidden, at 0, without text
    int barPos = 0;
    bool barShown = false;

  private:
    static constexpr std::string_view kResetReply{"\x5A\xA5TRAVENQUORIDEX Reset", 22};
    static constexpr std::string_view kUpdateReply{"\x5A\xA5TRAVENQUORIDEX Update", 23};

    void Say(std::string line) { lines.push_back(std::move(line)); }

    // One report goes out and takes the next answer, if the script has one left. An answer
    // overwrites the start of the input report; the rest keeps what earlier answers left.
    const SimScriptedAnswer* Send() {
        if (m_next >= m_answers.size()) return nullptr;
        const SimScriptedAnswer& answer = m_answers[m_next++];
        if (answer.count == 0) return nullptr;
        std::copy_n(answer.bytes.begin(), answer.count, m_input.begin());
        return &answer;
    }
    static std::size_t Count(const SimScriptedAnswer* answer) {
        return answer == nullptr ? 0 : answer->count;
    }
    static bool Holds(const std::uint8_t* bytes, std::string_view text) {
        return std::equal(text.begin(), text.end(), bytes,
                          [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
    }

    // True when the run ends waiting for a restart that the device really makes: the device
    // restarts only when its own answer carries the whole reset reply.
    bool RunOnce() {
        const SimScriptedAnswer* version = Send();
        if (version == nullptr) {
            Say("Error: The update device has no response!");
            return false;
        }
        if (version->count > 23) Say("Found the TRAVENQUORIDEX Device.");
        const SimScriptedAnswer* answer = Send();
        if (answer == nullptr) {
            Say("Error: The Update Device has no response!");
            return false;
        }
        if (answer->count > 1) {
            if (Holds(&m_input[2], kResetReply)) {
                Say("Wait for the Update Device to restart...");
                return answer->count > 23 && Holds(&answer->bytes[2], kResetReply);
            }
            if (!Holds(&m_input[2], kUpdateReply)) {
                Say("Error: Fail to Open the Update Device!");
                return false;
            }
            Say("The Update Device is Open successfully!");
        }
        Transfer();
        return false;
    }

    static const char* StatusLine(std::uint8_t status) {
        switch (status) {
            case 32:
                return "Error: The CRC of the download file is error!";
            case 33:
            case 34:
                return "Error: The download file has been damaged!";
            case 36:
                return "Error: The download file verifies error!";
            case 37:
                return "Error: The device erases error!";
            default:
                return nullptr;
        }
    }

    void Transfer() {
        barText = "0%";
        barPos = 0;
        barShown = true;
        Say("Downloading...");
        const auto total = static_cast<std::uint32_t>(m_image.size());
        std::uint32_t accepted = 0;
        for (std::uint32_t at = 0; at < total;) {
            const std::uint32_t size = (m_image[at] << 8 | m_image[at + 1]) + 2u;
            // Failed attempts at this record, silences and rejections together.
            int failures = 0;
            for (;;) {
                const std::uint32_t percent = accepted * 100 / total;
                barText = std::to_string(percent) + "%";
                barPos = static_cast<int>(percent);
                // Blocks of 62 bytes; only the answer to the last one judges the record.
                std::size_t count = 0;
                for (std::uint32_t sent = 0; sent < size; sent += 62) count = Count(Send());
                if (count == 0) {
                    if (++failures >= 20) {
                        Say("Error: The update device doesn't respond!");
                        barShown = false;
                        return;
                    }
                    continue;
                }
                const std::uint8_t status = m_input[4];
                if (status == 26) break;
                // A failure before anything else, completion included.
                if (++failures >= 5) {
                    Say("Error in updating!");
                    barShown = false;
                    return;
                }
                if (status == 119) {
                    barText = "100%";
                    barPos = 100;
                    Say("Update successfully!");
                    Say("The device is restarting, please wait!");
                    return;
                }
                if (const char* line = StatusLine(status)) Say(line);
            }
            accepted += size;
            at += size;
        }
        barText = "100%";
        barPos = 100;
        Say("The Target updates successfully!");
    }

    const std::vector<SimScriptedAnswer>& m_answers;
    const std::vector<std::uint8_t>& m_image;
    std::size_t m_next = 0;
    std::array<std::uint8_t, 65> m_input{};  // the input report, all zero at start
};

std::string Listed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return text;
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
    if (!testing_support::EndedForGood(outcome) && rig.dialog.RestartPending() &&
        static_cast<long>(rig.device.Restarts()) >= awaited) {
        Broken("a restart was never resumed", rig.Transcript());
    }
    if (rig.dialog.DeviceOpen() || rig.device.OpenHandles() != 0)
        Broken("the device stayed open after the run", rig.Transcript());
    const int pos = rig.dialog.m_progress.GetPos();
    if (pos < 0 || pos > 100) Broken("the progress left 0..100", rig.Transcript());
    if (!IsPercentText(rig.dialog.m_progress.GetText()))
        Broken("the progress text is no percentage", rig.Transcript());
    if (rig.dialog.LogText().empty()) Broken("a run without a log line");

    ProcedureModel model(scenario.scriptedAnswers, UpdateImageBytes());
    model.Run();
    std::vector<std::string> lines = rig.Lines();
    std::erase_if(lines, [](const std::string& line) {
        return testing_support::StartsWith(line, "Open Update File: ");
    });
    if (lines != model.lines) {
        Broken("the log is not the one the procedure's rules give",
               rig.Transcript() + "--- the rules' log ---\n" + Listed(model.lines));
    }
    const ProgressControl& bar = rig.dialog.m_progress;
    if (bar.GetText() != model.barText || bar.GetPos() != model.barPos ||
        bar.IsWindowVisible() != model.barShown) {
        Broken("the progress bar does not end where the procedure's rules put it",
               rig.Transcript() + "--- the rules' bar --- " + model.barText + " at " +
                   std::to_string(model.barPos) + (model.barShown ? ", shown\n" : ", hidden\n"));
    }
}
