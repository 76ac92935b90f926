// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/hidapi/HidapiPlatform.h"

#include <hidapi/hidapi.h>
#include <libudev.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>

#include "device/errno/ErrnoError.h"
#include "device/hidapi/HidPaths.h"

namespace {

struct HidDeviceCloser {
    void operator()(hid_device* d) const { hid_close(d); }
};
struct UdevDeviceUnref {
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
struct EnumerationFree {
    void operator()(hid_device_info* list) const { hid_free_enumeration(list); }
};

// hidapi's wide texts as UTF-8 (wchar_t holds a code point on Linux).
std::string Utf8(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        const auto c = static_cast<std::uint32_t>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// errno as it was right after a failed hidapi call (a failure that left none is an I/O
// error), with hidapi's own text where it has one: it names the call and the node.
HidError LastError(hid_device* device, const std::string& node) {
    const int code = errno;
    HidError error = HidErrorFromErrno(code != 0 ? code : EIO);
    const std::string text = Utf8(hid_error(device));
    if (!text.empty() && text != "Success") error.text = text;
    error.where = node;
    // hidraw answers a read on an unplugged device with a hang-up, which hidapi reports as a
    // plain failure: the node's absence tells that the device has gone.
    if (error.kind == HidError::Kind::Other && !node.empty() && access(node.c_str(), F_OK) != 0) {
        error.kind = HidError::Kind::Gone;
        error.code = ENODEV;
    }
    return error;
}

class HidapiDevice final : public HidDevice {
  public:
    HidapiDevice(hid_device* device, bool numberedReports, std::string node)
        : m_device(device), m_numbered(numberedReports), m_node(std::move(node)) {}

    HidError Write(std::span<const std::uint8_t> report) override {
        const auto bytes = OutputReportForHidraw(report);
        errno = 0;
        if (hid_write(m_device.get(), bytes.data(), bytes.size()) < 0) {
            return LastError(m_device.get(), m_node);
        }
        return {};
    }

    HidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        using std::chrono::milliseconds;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::uint8_t raw[kReportSize] = {};
        for (;;) {
            if (m_cancelled.exchange(false)) return {};
            const auto left =
                std::chrono::ceil<milliseconds>(deadline - std::chrono::steady_clock::now());
            const auto slice = std::clamp(left, milliseconds(0), kCancelSlice);
            errno = 0;
            const int n =
                hid_read_timeout(m_device.get(), raw, sizeof raw, static_cast<int>(slice.count()));
            if (n < 0) return {0, LastError(m_device.get(), m_node)};
            if (n > 0) {
                Report out;
                const std::size_t count = NormaliseInputReport(
                    std::span<const std::uint8_t>(raw, static_cast<std::size_t>(n)), m_numbered,
                    out);
                std::copy_n(out.begin(), std::min(buffer.size(), out.size()), buffer.begin());
                return {count, {}};
            }
            if (left <= kCancelSlice) return {};  // that slice ran to the time-out
        }
    }

    void CancelRead() override { m_cancelled = true; }

  private:
    // hidapi cannot interrupt the poll() inside hid_read_timeout: a Read waits in slices of at
    // most this long and looks for a cancel before each, so a cancel ends a waiting Read within
    // one slice. The transport reads in slices no longer, so its read thread wakes no more often.
    static constexpr std::chrono::milliseconds kCancelSlice{10};

    // Before the handle: a device may outlive the platform that opened it (the link lets go
    // of it last), and hidapi must not be ended while a handle of it is still open.
    HidapiLibrary m_library;
    std::unique_ptr<hid_device, HidDeviceCloser> m_device;
    bool m_numbered;
    std::string m_node;
    std::atomic<bool> m_cancelled{false};  // set by any thread, taken by the next Read
};

}  // namespace

void HidapiPlatform::UdevDeleter::operator()(udev* u) const {
    udev_unref(u);
}
void HidapiPlatform::MonitorDeleter::operator()(udev_monitor* m) const {
    udev_monitor_unref(m);
}

HidapiPlatform::HidapiPlatform(Dispatcher& dispatcher)
    : m_ready(m_library.Ready()), m_udev(udev_new()), m_dispatcher(dispatcher) {}

HidapiPlatform::~HidapiPlatform() {
    m_watch.reset();
    m_monitor.reset();
}

std::string HidapiPlatform::StablePathOfNode(const std::string& devnode) {
    if (!m_udev) return devnode;
    const std::string sysname = devnode.substr(devnode.find_last_of('/') + 1);
    std::unique_ptr<udev_device, UdevDeviceUnref> dev(
        udev_device_new_from_subsystem_sysname(m_udev.get(), "hidraw", sysname.c_str()));
    if (!dev) return devnode;
    const char* devpath = udev_device_get_devpath(dev.get());
    return StablePathFromDevpath(devpath ? devpath : "", devnode);
}

bool HidapiPlatform::NodeUsesReportIds(const std::string& devnode) {
    const std::string sysname = devnode.substr(devnode.find_last_of('/') + 1);
    std::ifstream in("/sys/class/hidraw/" + sysname + "/device/report_descriptor",
                     std::ios::binary);
    const std::vector<std::uint8_t> descriptor((std::istreambuf_iterator<char>(in)),
                                               std::istreambuf_iterator<char>());
    return DescriptorUsesReportIds(descriptor);
}

std::vector<HidInterfaceInfo> HidapiPlatform::Enumerate() {
    std::vector<HidInterfaceInfo> list;
    if (!m_ready) return list;
    std::unique_ptr<hid_device_info, EnumerationFree> devices;
    {
        const auto lock = m_library.Lock();
        devices.reset(hid_enumerate(0, 0));
    }
    m_nodes.clear();
    for (const hid_device_info* d = devices.get(); d != nullptr; d = d->next) {
        if (d->path == nullptr) continue;
        const std::string node = d->path;
        std::string path = StablePathOfNode(node);
        m_nodes[path] = node;
        list.push_back({std::move(path), d->vendor_id, d->product_id, d->release_number, node,
                        d->serial_number ? Utf8(d->serial_number) : std::string(),
                        d->product_string ? Utf8(d->product_string) : std::string()});
    }
    return list;
}

std::unique_ptr<HidDevice> HidapiPlatform::Open(const std::string& path, HidAccess /*access*/,
                                                HidError& error) {
    error = {};
    if (!m_ready) {
        error = HidErrorFromErrno(ENODEV);
        return nullptr;
    }
    auto it = m_nodes.find(path);
    if (it == m_nodes.end()) {
        Enumerate();  // the device may have a new node since the last search
        it = m_nodes.find(path);
    }
    if (it == m_nodes.end()) {
        error = HidErrorFromErrno(ENOENT);
        return nullptr;
    }
    errno = 0;
    hid_device* device = nullptr;
    {
        const auto lock = m_library.Lock();
        device = hid_open_path(it->second.c_str());
        if (device == nullptr) {
            error = LastError(nullptr, it->second);
            return nullptr;
        }
    }
    return std::make_unique<HidapiDevice>(device, NodeUsesReportIds(it->second), it->second);
}

void HidapiPlatform::Watch(HotplugHandler handler) {
    m_handler = std::move(handler);
    if (!m_handler || m_monitor || !m_udev) return;
    m_monitor.reset(udev_monitor_new_from_netlink(m_udev.get(), "udev"));
    if (!m_monitor) return;
    udev_monitor_filter_add_match_subsystem_devtype(m_monitor.get(), "hidraw", nullptr);
    if (udev_monitor_enable_receiving(m_monitor.get()) < 0) {
        m_monitor.reset();
        return;
    }
    m_watch =
        m_dispatcher.WatchReadable(udev_monitor_get_fd(m_monitor.get()), [this] { OnUdevEvent(); });
}

void HidapiPlatform::OnUdevEvent() {
    std::unique_ptr<udev_device, UdevDeviceUnref> dev(udev_monitor_receive_device(m_monitor.get()));
    if (!dev || !m_handler) return;
    const char* action = udev_device_get_action(dev.get());
    const char* devpath = udev_device_get_devpath(dev.get());
    const char* devnode = udev_device_get_devnode(dev.get());
    if (action == nullptr || devpath == nullptr) return;
    // A removed device is gone from sysfs: its path comes from the event's own device path.
    const std::string node = devnode ? devnode : "";
    const std::string path = StablePathFromDevpath(devpath, node);
    const std::string act = action;
    if (act == "add") {
        if (!node.empty()) m_nodes[path] = node;
        m_handler(HotplugKind::Arrival, path);
    } else if (act == "remove") {
        m_handler(HotplugKind::Removal, path);
    }
}
