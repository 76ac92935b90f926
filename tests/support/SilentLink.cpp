// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SilentLink.h"

#include <optional>

#include "device/capture/CaptureFormat.h"

namespace testing_support {

// Goes through a capture's events in order and answers with the first reason to doubt that the
// device was left alone, or with an empty text. An output report ends the check at once, whichever
// interface it went to.
std::string WhyNotSilent(const std::string& captureText, const std::string& path) {
    std::string problem;
    const std::optional<Capture> capture = ParseCapture(captureText, problem);
    if (!capture) return "the capture cannot be read: " + problem;
    bool searched = false;
    for (const CaptureEvent& e : capture->events) {
        if (e.kind == CaptureEvent::Kind::Out) {
            return "output report " + std::to_string(e.number) +
                   " reached the device before the refusal: " + CaptureEventLine(e);
        }
        if (e.kind != CaptureEvent::Kind::Interfaces) continue;
        for (const HidInterfaceInfo& i : e.interfaces) searched = searched || i.path == path;
    }
    // Without the interface in a search, the absence of reports would prove nothing.
    if (!searched)
        return "no search in the capture found " + path + ": it began too late\n" + captureText;
    return {};
}

}  // namespace testing_support
