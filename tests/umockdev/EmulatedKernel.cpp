// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/umockdev/EmulatedKernel.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace umock {

namespace {

// A vendor-defined interface with 64-byte input and output reports, as the devices have; with
// a Report ID item (ID 1) when the reports are numbered.
std::vector<std::uint8_t> VendorDescriptor(bool numbered) {
    std::vector<std::uint8_t> d = {0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
                                   0x09, 0x01,        // Usage (1)
                                   0xA1, 0x01};       // Collection (Application)
    if (numbered) d.insert(d.end(), {0x85, 0x01});    // Report ID (1)
    d.insert(d.end(), {0x15, 0x00, 0x26, 0xFF, 0x00,  // Logical 0..255
                       0x75, 0x08, 0x95, 0x40,        // 64 fields of 8 bits
                       0x09, 0x01, 0x81, 0x02,        // Input
                       0x09, 0x01, 0x91, 0x02,        // Output
                       0xC0});                        // End Collection
    return d;
}

// A boot keyboard's, for the interfaces beside the target.
std::vector<std::uint8_t> KeyboardDescriptor() {
    return {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,
            0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01,
            0x75, 0x08, 0x81, 0x01, 0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65,
            0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};
}

// The mask limits the value to four digits, which fit the buffer with their terminator.
std::string Hex4(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", v & 0xFFFFu);
    return text;
}
std::string Hex4Lower(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", v & 0xFFFFu);
    return text;
}

// Without a slash, npos + 1 wraps to 0 and the whole string comes back.
std::string LastPart(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// A wake-up byte: one per queued input report keeps the node readable for poll() exactly
// while reports wait. Not a terminal's special character.
constexpr char kWake = 'x';

}  // namespace

// One hidraw node of the first interface, from its arrival on. The testbed's worker thread
// calls the handlers below for the program's ioctl, read and write calls on it.
struct EmulatedDevice::HidrawNode {
    // Handlers reach the setup and the firmware through this pointer, so the device has to outlive
    // its nodes' use by the testbed.
    EmulatedDevice* device = nullptr;
    std::string name;  // "/dev/hidraw3"
    std::vector<std::uint8_t> descriptor;
    int master = -1;  // the pty's master, the testbed's
    int drain = -1;   // our own end of the pty's slave side, to take wake-up bytes back
    // Holds one reference, dropped in the destructor.
    GObject* handler = nullptr;

    std::mutex mutex;  // guards what follows
    std::deque<std::vector<std::uint8_t>> reports;
    std::vector<UMockdevIoctlClient*> heldWrites;  // referenced until completed
    bool gone = false;

    // Writes still held here are released without being completed. The master is left open because
    // it belongs to the testbed.
    ~HidrawNode() {
        for (UMockdevIoctlClient* client : heldWrites) g_object_unref(client);
        if (drain >= 0) close(drain);
        if (handler != nullptr) g_object_unref(handler);
    }

    // An input report as hidraw hands it over: with its ID in front when reports are numbered.
    void Queue(const DeviceReport& report) {
        // A 64-byte report becomes 65 bytes starting with 0x01 when reports are numbered, and
        // stays 64 bytes otherwise.
        std::vector<std::uint8_t> bytes;
        if (device->Setup().numberedReports) bytes.push_back(0x01);
        bytes.insert(bytes.end(), report.begin(), report.end());
        // The report and its wake-up byte go in under one lock, and Read takes both out under the
        // same lock. Otherwise poll() could announce a report that is not there, or miss one that
        // is.
        std::lock_guard lock(mutex);
        if (gone) return;
        reports.push_back(std::move(bytes));
        [[maybe_unused]] const auto n = write(master, &kWake, 1);
    }

    // Ends the node for good: later reports are dropped and later calls fail. A second call does
    // nothing, so held writes are completed only once.
    void Gone() {
        std::lock_guard lock(mutex);
        if (gone) return;
        gone = true;
        reports.clear();
        for (UMockdevIoctlClient* client : heldWrites) {
            // This is what finally ends the program's blocked write. The reference given back next
            // is the one Write took when it held the client.
            umockdev_ioctl_client_complete(client, -1, ESHUTDOWN);
            g_object_unref(client);
        }
        heldWrites.clear();
        // A reader waiting in poll() wakes and its read fails, as on a hidraw node whose
        // device has gone (there the wake-up is a hang-up).
        [[maybe_unused]] const auto n = write(master, &kWake, 1);
    }

    // The three static functions turn a signal into a member call; self is the node pointer that
    // AttachNode passed when connecting. TRUE means the call was taken on here, even if it is
    // completed later.
    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        return static_cast<HidrawNode*>(self)->Ioctl(client);
    }
    static gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        return static_cast<HidrawNode*>(self)->Read(client);
    }
    static gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        return static_cast<HidrawNode*>(self)->Write(client);
    }

    gboolean Ioctl(UMockdevIoctlClient* client) {
        const gulong request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        {
            // Only the gone flag needs the lock. The descriptor is filled in before the handler is
            // attached and does not change afterwards.
            std::lock_guard lock(mutex);
            if (gone) {
                umockdev_ioctl_client_complete(client, -1, ENODEV);
                return TRUE;
            }
        }
        if (request == HIDIOCGRDESCSIZE) {
            // The ioctl's argument is a pointer in the calling program; resolving it gives access
            // to the int it points to, which is filled in below.
            UMockdevIoctlData* out = umockdev_ioctl_data_resolve(arg, 0, sizeof(int), nullptr);
            if (out == nullptr) return FALSE;
            const int size = static_cast<int>(descriptor.size());
            std::memcpy(out->data, &size, sizeof size);
        } else if (request == HIDIOCGRDESC) {
            UMockdevIoctlData* out =
                umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_report_descriptor), nullptr);
            if (out == nullptr) return FALSE;
            auto* d = reinterpret_cast<hidraw_report_descriptor*>(out->data);
            // size is an input first: the program says how many bytes it wants. The copy is
            // limited by that and by the real descriptor, and size then reports what was copied.
            const std::size_t n = std::min<std::size_t>(d->size, descriptor.size());
            std::memcpy(d->value, descriptor.data(), n);
            d->size = static_cast<__u32>(n);
        } else if (request == HIDIOCGRAWINFO) {
            UMockdevIoctlData* out =
                umockdev_ioctl_data_resolve(arg, 0, sizeof(hidraw_devinfo), nullptr);
            if (out == nullptr) return FALSE;
            hidraw_devinfo info{};
            info.bustype = 3;  // BUS_USB
            // The kernel's struct has signed 16-bit IDs. An ID such as 0x8001 is stored as -32767
            // with the same bits, so a reader that casts back to unsigned gets the ID again.
            info.vendor = static_cast<__s16>(device->Setup().vendorId);
            info.product = static_cast<__s16>(device->Setup().productId);
            std::memcpy(out->data, &info, sizeof info);
        } else {
            // An unknown request is declined without being completed; the completion below is for
            // the three answered ones.
            return FALSE;
        }
        umockdev_ioctl_client_complete(client, 0, 0);
        return TRUE;
    }

    gboolean Read(UMockdevIoctlClient* client) {
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        std::vector<std::uint8_t> report;
        {
            std::lock_guard lock(mutex);
            // Checked before the queue, and without taking a wake-up byte. The node therefore
            // stays readable once its device has gone, and each further read fails at once instead
            // of waiting.
            if (gone) {
                umockdev_ioctl_client_complete(client, -1, EIO);
                return TRUE;
            }
            if (reports.empty()) {
                // Only a read that did not wait for poll() gets here.
                umockdev_ioctl_client_complete(client, -1, EAGAIN);
                return TRUE;
            }
            report = std::move(reports.front());
            reports.pop_front();
            char wake = 0;
            // Takes back the one byte Queue wrote for this report. The drain is non-blocking, so
            // this cannot stall while the mutex is held.
            [[maybe_unused]] const auto n = read(drain, &wake, 1);
        }
        // hidraw hands over one whole report per read, cut to the reader's buffer.
        const std::size_t n = std::min<std::size_t>(report.size(), arg->data_len);
        // The report has already left the queue, so what does not fit is lost: a 65-byte report
        // read into 64 bytes loses its last byte, and the next read starts with the next report.
        std::memcpy(arg->data, report.data(), n);
        umockdev_ioctl_client_complete(client, static_cast<glong>(n), 0);
        return TRUE;
    }

    gboolean Write(UMockdevIoctlClient* client) {
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        const std::size_t length = static_cast<std::size_t>(arg->data_len);
        {
            std::lock_guard lock(mutex);
            if (gone) {
                umockdev_ioctl_client_complete(client, -1, ENODEV);
                return TRUE;
            }
            if (device->Setup().holdsWrites) {
                // Returning without completing leaves the program's write blocked. The extra
                // reference keeps the client alive after this handler returns, until Gone
                // completes it.
                heldWrites.push_back(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
                return TRUE;
            }
        }
        // Reached only when the node is present and does not hold writes, so those two cases win
        // over a stall.
        if (device->Setup().stallsOutputReports) {
            umockdev_ioctl_client_complete(client, -1, EPIPE);
            return TRUE;
        }
        // The first byte is the report ID; usbhid does not send ID 0 over the wire.
        std::vector<std::uint8_t> wire(arg->data, arg->data + length);
        // A write of 65 bytes starting with 0 reaches the firmware as 64 bytes. Any other ID stays
        // in front as the first byte.
        if (!wire.empty() && wire[0] == 0) wire.erase(wire.begin());
        // The program is told the full length, ID byte included, before the firmware sees the
        // report. Its write thus returns whether or not an answer follows.
        umockdev_ioctl_client_complete(client, static_cast<glong>(length), 0);
        if (device->Setup().firmware) {
            // The node's mutex must be free here. React locks the device's mutex, while SendInput
            // and Unplug lock the device first and the node second; holding the node's lock now
            // would reverse that order and could deadlock.
            device->React(device->Setup().firmware->Receive(wire));
        }
        return TRUE;
    }
};

// The testbed is a reference-counted GObject, so its owning pointer gives up a reference instead
// of deleting.
void EmulatedKernel::TestbedUnref::operator()(UMockdevTestbed* t) const {
    g_object_unref(t);
}

EmulatedKernel::EmulatedKernel() : m_testbed(umockdev_testbed_new()) {
    // Checked before the thread starts: a constructor that throws while a std::thread member is
    // still joinable would terminate the process.
    if (!m_testbed) throw std::runtime_error("umockdev: no testbed");
    m_scheduler = std::thread([this] { SchedulerLoop(); });
}

// The scheduler stops first because its callbacks plug and unplug devices through the testbed. A
// callback already running is finished by the join; those still waiting are dropped without being
// run.
EmulatedKernel::~EmulatedKernel() {
    {
        std::lock_guard lock(m_schedulerMutex);
        m_stopping = true;
    }
    m_schedulerCv.notify_all();
    m_scheduler.join();
    // The testbed's worker goes with the testbed; the nodes it calls into go after it.
    m_testbed.reset();
    m_allNodes.clear();
}

std::string EmulatedKernel::Root() const {
    gchar* root = umockdev_testbed_get_root_dir(m_testbed.get());
    std::string out = root ? root : "";
    g_free(root);
    return out;
}

// May be called from any thread, also from a callback that the scheduler is running. The wake-up
// is needed even when the loop already waits, since the new entry may be due earlier than the one
// it waits for.
void EmulatedKernel::After(std::chrono::milliseconds delay, std::function<void()> fn) {
    {
        std::lock_guard lock(m_schedulerMutex);
        m_due.emplace(std::chrono::steady_clock::now() + delay, std::move(fn));
    }
    m_schedulerCv.notify_all();
}

// Runs callbacks one at a time, earliest deadline first. After each wait it looks at the whole
// state again, which covers a stop request, an earlier entry and a spurious wake-up alike.
void EmulatedKernel::SchedulerLoop() {
    std::unique_lock lock(m_schedulerMutex);
    while (!m_stopping) {
        if (m_due.empty()) {
            m_schedulerCv.wait(lock);
            continue;
        }
        const auto due = m_due.begin()->first;
        if (std::chrono::steady_clock::now() < due) {
            m_schedulerCv.wait_until(lock, due);
            continue;
        }
        // The entry is moved out and erased while the lock is still held. The callback then runs
        // unlocked, because a restart calls After from inside it and would otherwise block on this
        // same mutex.
        std::function<void()> fn = std::move(m_due.begin()->second);
        m_due.erase(m_due.begin());
        lock.unlock();
        fn();
        lock.lock();
    }
}

// Adds one entry to the emulated /sys and returns its full path, without announcing it; the caller
// sends the uevent. Attributes arrive as names and values in turn, properties as joined pairs. An
// empty parent means a top-level device.
std::string EmulatedKernel::AddSysDevice(const std::string& subsystem, const std::string& name,
                                         const std::string& parent,
                                         const std::vector<std::string>& attributes,
                                         const std::vector<std::string>& properties) {
    std::vector<gchar*> attrs;
    for (const std::string& a : attributes) attrs.push_back(const_cast<gchar*>(a.c_str()));
    attrs.push_back(nullptr);
    // Properties come as "KEY=value"; the testbed takes keys and values in turn.
    std::vector<std::string> split;
    for (const std::string& p : properties) {
        // Only the first '=' separates, so a value may contain more of them. Text without one
        // becomes a key with an empty value.
        const std::size_t eq = p.find('=');
        split.push_back(p.substr(0, eq));
        split.push_back(eq == std::string::npos ? std::string() : p.substr(eq + 1));
    }
    // The pointers are taken only once split is complete. Taken while it still grew, they could
    // dangle, as a vector moves its strings when it reallocates. The trailing null ends the list
    // for the testbed.
    std::vector<gchar*> props;
    for (const std::string& p : split) props.push_back(const_cast<gchar*>(p.c_str()));
    props.push_back(nullptr);
    std::lock_guard lock(m_testbedMutex);
    gchar* path = umockdev_testbed_add_devicev(m_testbed.get(), subsystem.c_str(), name.c_str(),
                                               parent.empty() ? nullptr : parent.c_str(),
                                               attrs.data(), props.data());
    if (path == nullptr) throw std::runtime_error("umockdev: cannot add " + name);
    std::string out = path;
    g_free(path);
    return out;
}

// Takes the testbed mutex itself, so callers must have released it.
void EmulatedKernel::Uevent(const std::string& sysPath, const char* action) {
    std::lock_guard lock(m_testbedMutex);
    umockdev_testbed_uevent(m_testbed.get(), sysPath.c_str(), action);
}

std::string EmulatedKernel::AddHidrawNode(const std::string& hidSysPath, int number) {
    // Only a described device gets a node (a pty) in the testbed's /dev.
    const std::string raw = "hidraw" + std::to_string(number);
    // The description wants the path without /sys: /sys/devices/a with number 3 gives
    // /devices/a/hidraw/hidraw3. The path passed in must start with /sys, and the result gets it
    // back.
    const std::string devpath = hidSysPath.substr(std::strlen("/sys")) + "/hidraw/" + raw;
    // The number serves as the minor too, so that each node has its own device number. The device
    // link climbs two levels, from hidraw/hidraw3 back to the HID device that owns the node.
    const std::string description =
        "P: " + devpath + "\nN: " + raw + "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/" + raw +
        "\nE: MAJOR=243\nE: MINOR=" + std::to_string(number) +
        "\nA: dev=243:" + std::to_string(number) + "\nL: device=../..\n";
    std::lock_guard lock(m_testbedMutex);
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(m_testbed.get(), description.c_str(), &error)) {
        // The message is copied first, since clearing the error frees it.
        const std::string why = error ? error->message : "?";
        g_clear_error(&error);
        throw std::runtime_error("umockdev: cannot add " + raw + ": " + why);
    }
    return "/sys" + devpath;
}

void EmulatedKernel::RemoveSysDevice(const std::string& sysPath) {
    std::lock_guard lock(m_testbedMutex);
    umockdev_testbed_remove_device(m_testbed.get(), sysPath.c_str());
}

// Creates the node for one arrival and connects its handlers. Master and drain stay -1 here,
// because the pty exists only after AddHidrawNode; Plug fills them in.
std::shared_ptr<EmulatedDevice::HidrawNode> EmulatedKernel::AttachNode(EmulatedDevice& device,
                                                                       int hidraw) {
    auto node = std::make_shared<EmulatedDevice::HidrawNode>();
    node->device = &device;
    node->name = "/dev/hidraw" + std::to_string(hidraw);
    // The ioctls answer with this copy. Plug builds the report_descriptor attribute from the same
    // flag, so both ways of asking give the same bytes.
    node->descriptor = VendorDescriptor(device.Setup().numberedReports);
    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    node->handler = G_OBJECT(handler);
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(&EmulatedDevice::HidrawNode::OnIoctl),
                     node.get());
    g_signal_connect(handler, "handle-read", G_CALLBACK(&EmulatedDevice::HidrawNode::OnRead),
                     node.get());
    g_signal_connect(handler, "handle-write", G_CALLBACK(&EmulatedDevice::HidrawNode::OnWrite),
                     node.get());
    std::lock_guard lock(m_testbedMutex);
    GError* error = nullptr;
    // Before the node exists: a program that sees it must find its calls answered.
    if (!umockdev_testbed_attach_ioctl(m_testbed.get(), node->name.c_str(), handler, &error)) {
        const std::string why = error ? error->message : "?";
        g_clear_error(&error);
        throw std::runtime_error("umockdev: cannot attach to " + node->name + ": " + why);
    }
    // The signals carry a bare node pointer, so this list keeps every attached node alive, also
    // after its device was unplugged, until the destructor has released the testbed.
    m_allNodes.push_back(node);
    return node;
}

// The device is stored before it is plugged in. Being held by pointer, it keeps its address as
// more devices are added, which the returned reference, the nodes and the scheduled callbacks
// depend on.
EmulatedDevice& EmulatedKernel::Add(DeviceSetup setup) {
    m_devices.push_back(
        std::unique_ptr<EmulatedDevice>(new EmulatedDevice(*this, std::move(setup))));
    m_devices.back()->Plug();
    return *m_devices.back();
}

// Adds a HID device with no USB parent, for enumeration to meet. It gets a node but no handlers,
// so nothing here answers calls on that node.
void EmulatedKernel::AddBluetoothHid(std::uint16_t vendorId, std::uint16_t productId) {
    const int hidraw = NextHidraw();
    const std::string hidName = "0005:" + Hex4(vendorId) + ":" + Hex4(productId) + "." +
                                Hex4(static_cast<unsigned>(NextHidSequence()));
    const std::string descriptor(reinterpret_cast<const char*>(KeyboardDescriptor().data()),
                                 KeyboardDescriptor().size());
    const std::string hid =
        AddSysDevice("hid", "virtual/misc/uhid/" + hidName, "", {},
                     {"HID_ID=0005:0000" + Hex4(vendorId) + ":0000" + Hex4(productId),
                      "HID_NAME=Bluetooth keyboard", "HID_PHYS=", "HID_UNIQ="});
    {
        // The inner scope ends the lock before Uevent, which takes the same mutex.
        std::lock_guard lock(m_testbedMutex);
        auto bytes = KeyboardDescriptor();
        umockdev_testbed_set_attribute_binary(m_testbed.get(), hid.c_str(), "report_descriptor",
                                              bytes.data(), static_cast<gint>(bytes.size()));
    }
    Uevent(hid, "add");
    Uevent(AddHidrawNode(hid, hidraw), "add");
}

// Empty while the device is away. The node list keeps past nodes, so its last entry alone does not
// show that the device is present.
std::string EmulatedDevice::CurrentNode() const {
    std::lock_guard lock(m_mutex);
    return m_present && !m_nodes.empty() ? m_nodes.back()->name : std::string();
}

// Lists every node the device has had, oldest first, including those that have gone; a restart
// adds one.
std::vector<std::string> EmulatedDevice::Nodes() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& n : m_nodes) out.push_back(n->name);
    return out;
}

// Built from the USB port and not from the hidraw number, so it stays the same across a restart. A
// usbPath ending in /1-2 gives usb-1-2:1.0, where the final 0 is the target interface.
std::string EmulatedDevice::StablePath() const {
    return "usb-" + LastPart(m_setup.usbPath) + ":1.0";
}

bool EmulatedDevice::Present() const {
    std::lock_guard lock(m_mutex);
    return m_present;
}

std::chrono::steady_clock::time_point EmulatedDevice::UnpluggedAt() const {
    std::lock_guard lock(m_mutex);
    return m_unpluggedAt;
}

// A report sent while the device is away is silently dropped. The device's lock stays held through
// Queue, so an unplug cannot slip in between the check and the delivery.
void EmulatedDevice::SendInput(const DeviceReport& report) {
    std::lock_guard lock(m_mutex);
    if (m_present && !m_nodes.empty()) m_nodes.back()->Queue(report);
}

std::size_t EmulatedDevice::HeldWrites() const {
    std::lock_guard lock(m_mutex);
    if (m_nodes.empty()) return 0;
    // Device first, node second: the order used wherever both locks are held. The count falls to 0
    // once Gone has completed the writes.
    std::lock_guard nodeLock(m_nodes.back()->mutex);
    return m_nodes.back()->heldWrites.size();
}

// Builds the whole chain, from USB device through interface and HID device to hidraw node, and
// announces it only at the end. The device's lock is held throughout, so other threads see it
// either absent or complete. Plugging in a present device does nothing.
void EmulatedDevice::Plug() {
    std::lock_guard lock(m_mutex);
    if (m_present) return;
    EmulatedKernel& k = m_kernel;
    const std::string port = LastPart(m_setup.usbPath);
    const std::string ids = Hex4(m_setup.vendorId) + ":" + Hex4(m_setup.productId);
    m_sysPaths.clear();
    m_hidrawPaths.clear();

    const std::string usb = k.AddSysDevice(
        "usb", m_setup.usbPath, "",
        {"idVendor", Hex4Lower(m_setup.vendorId), "idProduct", Hex4Lower(m_setup.productId),
         "bcdDevice", Hex4Lower(m_setup.bcdDevice), "manufacturer", "TRAVENQUORIDEX", "product",
         "Emulated device", "serial", "E" + port},
        {"DEVTYPE=usb_device", "PRODUCT=" + Hex4Lower(m_setup.vendorId) + "/" +
                                   Hex4Lower(m_setup.productId) + "/" +
                                   Hex4Lower(m_setup.bcdDevice)});
    m_sysPaths.push_back(usb);

    // Interface 0 is the target and always exists. With extraInterfaces = 2 the loop makes
    // interfaces 0, 1 and 2, the last two as keyboards without handlers.
    for (int i = 0; i <= m_setup.extraInterfaces; ++i) {
        const bool target = i == 0;
        const std::string ifName = port + ":1." + std::to_string(i);
        const std::string intf =
            k.AddSysDevice("usb", ifName, usb,
                           {"bInterfaceNumber", "0" + std::to_string(i), "bInterfaceClass", "03"},
                           {"DEVTYPE=usb_interface", "INTERFACE=3/0/0"});
        m_sysPaths.push_back(intf);

        // The sequence number is drawn anew for each interface on each arrival, so a restarted
        // device does not come back under the HID name it had before.
        const std::string hidName =
            "0003:" + ids + "." + Hex4(static_cast<unsigned>(k.NextHidSequence()));
        const std::string hid = k.AddSysDevice(
            "hid", hidName, intf, {},
            {"HID_ID=0003:0000" + Hex4(m_setup.vendorId) + ":0000" + Hex4(m_setup.productId),
             "HID_NAME=TRAVENQUORIDEX Emulated device",
             "HID_PHYS=usb-0000:00:14.0-" + port + "/input" + std::to_string(i),
             "HID_UNIQ=E" + port,
             "MODALIAS=hid:b0003g0001v0000" + Hex4(m_setup.vendorId) + "p0000" +
                 Hex4(m_setup.productId)});
        m_sysPaths.push_back(hid);
        std::vector<std::uint8_t> descriptor =
            target ? VendorDescriptor(m_setup.numberedReports) : KeyboardDescriptor();
        {
            std::lock_guard tb(k.m_testbedMutex);
            umockdev_testbed_set_attribute_binary(k.m_testbed.get(), hid.c_str(),
                                                  "report_descriptor", descriptor.data(),
                                                  static_cast<gint>(descriptor.size()));
        }

        const int number = k.NextHidraw();
        std::shared_ptr<HidrawNode> node;
        if (target) node = k.AttachNode(*this, number);
        const std::string hidraw = k.AddHidrawNode(hid, number);
        m_sysPaths.push_back(hidraw);
        m_hidrawPaths.push_back(hidraw);
        if (node) {
            std::lock_guard tb(k.m_testbedMutex);
            // The pty can be asked for only now that the node has been added. No uevent has gone
            // out yet, so a program that waits for the announcement finds the node fully set up.
            node->master = umockdev_testbed_get_dev_fd(k.m_testbed.get(), node->name.c_str());
            char slave[128] = {};
            if (node->master < 0 || ptsname_r(node->master, slave, sizeof slave) != 0) {
                throw std::runtime_error("umockdev: no pty behind " + node->name + " (" +
                                         std::to_string(node->master) + ", " + k.Root() + ")");
            }
            // Opened before the mode may be set to 0, which could shut out this process too.
            // Non-blocking keeps Read from stalling, O_NOCTTY keeps the pty from becoming the
            // controlling terminal, and O_CLOEXEC keeps it out of programs started by the tests.
            node->drain = open(slave, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (node->drain < 0) throw std::runtime_error(std::string("umockdev: ") + slave);
            // Mode 0: only a program that may override file permissions opens it.
            if (m_setup.nodeLocked) chmod(slave, 0);
            m_nodes.push_back(node);
        }
    }
    m_present = true;
    // The paths were collected from the USB device downwards, so each parent is announced before
    // its children.
    for (const std::string& path : m_sysPaths) k.Uevent(path, "add");
}

// Takes the device away but keeps its node in the history. When it is already absent nothing
// happens, and the recorded time of the real removal stays.
void EmulatedDevice::Unplug() {
    std::lock_guard lock(m_mutex);
    if (!m_present) return;
    m_unpluggedAt = std::chrono::steady_clock::now();
    // The node fails its calls before the removal is announced, so a program waiting in a read or
    // a held write learns of it from the node itself and does not depend on udev.
    if (!m_nodes.empty()) m_nodes.back()->Gone();
    // The kernel announces the removal children first, while the entries still exist.
    for (auto it = m_sysPaths.rbegin(); it != m_sysPaths.rend(); ++it) {
        m_kernel.Uevent(*it, "remove");
    }
    for (auto it = m_sysPaths.rbegin(); it != m_sysPaths.rend(); ++it) {
        m_kernel.RemoveSysDevice(*it);
    }
    m_sysPaths.clear();
    m_hidrawPaths.clear();
    m_present = false;
}

// Called on the testbed's worker thread from inside a write. It only schedules: answers, removal
// and return all run on the scheduler's thread, which leaves the worker free to serve further
// calls.
void EmulatedDevice::React(const FirmwareReaction& reaction) {
    std::shared_ptr<HidrawNode> node;
    {
        // The node is picked now, and the shared pointer keeps it valid for answers that come
        // late. If it has gone by then, Queue drops them.
        std::lock_guard lock(m_mutex);
        if (!m_nodes.empty()) node = m_nodes.back();
    }
    if (!node) return;
    if (reaction.unplug) {
        // Goes through the scheduler even without a delay, so the removal does not run inside the
        // write that caused it. Answers in the same reaction are not delivered.
        m_kernel.After(std::chrono::milliseconds(0), [this] { Unplug(); });
        return;
    }
    std::chrono::milliseconds last{0};
    for (const auto& answer : reaction.answers) {
        // An answer goes to the node it answers: after a restart the old one is gone.
        m_kernel.After(answer.delay, [node, bytes = answer.bytes] { node->Queue(bytes); });
        // The latest answer sets the start of the restart, so the host can still receive the reset
        // reply from the old node.
        last = std::max(last, answer.delay);
    }
    if (reaction.restart) {
        const auto goneFor = reaction.restartGoneFor;
        // With an answer delay of 10 ms and restartGoneFor of 30 ms, the reply comes at 10 ms and
        // the removal at 40 ms. The return is timed from the end of Unplug, about 30 ms later.
        m_kernel.After(last + goneFor, [this, goneFor] {
            Unplug();
            m_kernel.After(goneFor, [this] { Plug(); });
        });
    }
}

}  // namespace umock
