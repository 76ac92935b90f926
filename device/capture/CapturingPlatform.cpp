// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/capture/CapturingPlatform.h"

#include <algorithm>

namespace {

using Kind = CaptureEvent::Kind;

// Compares the lists in order, so the same interfaces in another order count as a change. The node
// is compared too: a device that keeps its path but comes back on a new hidraw node makes a new
// listing. Lists of different lengths are unequal, as std::equal gets both ends.
bool SameListing(const std::vector<HidInterfaceInfo>& a, const std::vector<HidInterfaceInfo>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const HidInterfaceInfo& x, const HidInterfaceInfo& y) {
                          return x.path == y.path && x.vendorId == y.vendorId &&
                                 x.productId == y.productId && x.version == y.version &&
                                 x.node == y.node && x.serial == y.serial && x.product == y.product;
                      });
}

// Leaves `access` at its default; the caller that reports a failed open fills it in.
CaptureEvent ErrorEvent(CaptureEvent::Operation operation, const std::string& path,
                        const HidError& error) {
    CaptureEvent e;
    e.kind = Kind::Error;
    e.operation = operation;
    e.path = path;
    e.error = error;
    return e;
}

// A handle whose reports and failures go into the capture on their way through.
class CapturingDevice final : public HidDevice {
  public:
    CapturingDevice(std::unique_ptr<HidDevice> inner, std::shared_ptr<CaptureFile> file,
                    std::string path)
        : m_inner(std::move(inner)), m_file(std::move(file)), m_path(std::move(path)) {}

    HidError Write(std::span<const std::uint8_t> report) override {
        // Recorded before it is handed over: the time is when the tool sent it, and an answer
        // that the platform hands back at once still comes after it in the file.
        CaptureEvent out;
        out.kind = Kind::Out;
        out.path = m_path;
        out.data.assign(report.begin(), report.end());
        m_file->Append(std::move(out));
        HidError error = m_inner->Write(report);
        // A failed write leaves two events, the Out above and then this Error.
        if (error) m_file->Append(ErrorEvent(CaptureEvent::Operation::Write, m_path, error));
        return error;
    }

    HidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        HidReadResult result = m_inner->Read(buffer, timeout);
        // A read that ends with neither a report nor an error, as on a time-out, records nothing;
        // otherwise a polling reader would fill the file.
        if (result.count > 0) {
            CaptureEvent in;
            in.kind = Kind::In;
            in.path = m_path;
            // The count may be larger than the buffer: the hidapi handle returns 65 even when it
            // copied only 64 bytes into a 64-byte buffer. The smaller of the two keeps this copy
            // inside the buffer.
            const std::size_t count = std::min(result.count, buffer.size());
            in.data.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count));
            m_file->Append(std::move(in));
        }
        // Not an else: a result with both a report and an error gives an In and then an Error.
        if (result.error) {
            m_file->Append(ErrorEvent(CaptureEvent::Operation::Read, m_path, result.error));
        }
        return result;
    }

    void CancelRead() override { m_inner->CancelRead(); }

  private:
    std::unique_ptr<HidDevice> m_inner;
    std::shared_ptr<CaptureFile> m_file;
    const std::string m_path;
};

}  // namespace

CapturingPlatform::CapturingPlatform(HidPlatform& inner, std::shared_ptr<CaptureFile> file)
    : m_inner(inner), m_file(std::move(file)) {}

CapturingPlatform::~CapturingPlatform() {
    if (m_watching) m_inner.Watch({});
}

std::vector<HidInterfaceInfo> CapturingPlatform::Enumerate() {
    std::vector<HidInterfaceInfo> list = m_inner.Enumerate();
    // The flag gets the first enumeration recorded even when it is empty, since an empty list
    // equals the initial m_listed.
    if (!m_listedOnce || !SameListing(list, m_listed)) {
        CaptureEvent e;
        e.kind = Kind::Interfaces;
        e.interfaces = list;
        m_file->Append(std::move(e));
        m_listed = list;
        m_listedOnce = true;
    }
    return list;
}

std::unique_ptr<HidDevice> CapturingPlatform::Open(const std::string& path, HidAccess access,
                                                   HidError& error) {
    std::unique_ptr<HidDevice> handle = m_inner.Open(path, access, error);
    // Recorded only once the inner platform has answered, so one call gives either an Open or an
    // Error event, never both.
    if (!handle) {
        CaptureEvent e = ErrorEvent(CaptureEvent::Operation::Open, path, error);
        e.access = access;
        m_file->Append(std::move(e));
        return nullptr;
    }
    CaptureEvent e;
    e.kind = Kind::Open;
    e.path = path;
    e.access = access;
    m_file->Append(std::move(e));
    return std::make_unique<CapturingDevice>(std::move(handle), m_file, path);
}

void CapturingPlatform::Watch(HotplugHandler handler) {
    // Stored before the inner watch is set, because the lambda below calls m_handler and an event
    // may come as soon as it is installed.
    m_handler = std::move(handler);
    m_watching = static_cast<bool>(m_handler);
    // An empty handler must clear the inner watch: the lambda is never empty itself, so passing it
    // on would leave events arriving with nothing to call.
    if (!m_watching) {
        m_inner.Watch({});
        return;
    }
    m_inner.Watch([this](HotplugKind kind, const std::string& path) {
        CaptureEvent e;
        e.kind = kind == HotplugKind::Arrival ? Kind::Arrival : Kind::Removal;
        e.path = path;
        // Appended before the handler runs, so whatever the handler does in answer, such as
        // opening the device, comes after the arrival in the file.
        m_file->Append(std::move(e));
        m_handler(kind, path);
    });
}
