#include "tests/umockdev/UmockRig.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "engine/UpdatePacker.h"

namespace umock {

DeviceSetup TargetDevice(FirmwareBehaviour behaviour, std::string usbPath) {
    DeviceSetup setup;
    setup.vendorId = kVendorId;
    setup.productId = kProductId;
    setup.usbPath = std::move(usbPath);
    setup.firmware = std::make_shared<EmulatedFirmware>(std::move(behaviour));
    return setup;
}

std::vector<std::uint8_t> MakeImage(std::size_t firmwareBytes, std::size_t dataSize) {
    std::vector<std::uint8_t> firmware(firmwareBytes);
    std::uint32_t seed = 7;
    for (auto& b : firmware) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return PackRecords(firmware, dataSize);
}

std::string WriteUpdateFile(const std::vector<std::uint8_t>& image, const std::string& stem) {
    std::string folder = "/tmp/tq-umock-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no temporary folder");
    const std::string path = folder + "/UH1_" + stem + ".led";
    std::ofstream(path, std::ios::binary) << FormatUpdateText(image);
    return path;
}

std::vector<std::string> StripTimes(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // " (HH:MM:SS)"
        if (line.size() >= 11 && line[line.size() - 11] == ' ' && line[line.size() - 10] == '(' &&
            line.back() == ')') {
            line.resize(line.size() - 11);
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

UmockRig::UmockRig()
    : m_kernel(std::make_unique<EmulatedKernel>()),
      m_platform(std::make_unique<HidapiPlatform>(m_loop)) {}

UmockRig::~UmockRig() {
    // The dialog joins its workers while the platform and the nodes still exist; the kernel
    // goes last, once nothing of the tool uses its nodes.
    m_dialog.reset();
    m_platform.reset();
    m_kernel.reset();
}

CMyUsbHidTestAppDlg& UmockRig::Dialog() {
    if (!m_dialog) {
        m_dialog = std::make_unique<CMyUsbHidTestAppDlg>(*m_platform, m_loop, m_window);
        m_dialog->SetOutcomeObserver([this](UpdateOutcome outcome) {
            m_outcome = outcome;
            m_endedAt = std::chrono::steady_clock::now();
        });
    }
    return *m_dialog;
}

void UmockRig::Start() {
    Dialog().OnShowWindow();
}

UpdateOutcome UmockRig::Update(const std::string& file, std::chrono::milliseconds deadline) {
    Dialog().ChooseUpdateFile(file);
    m_outcome = UpdateOutcome::None;
    Dialog().RunUpdate();
    // A restart ends the run with RestartPending; the arrival resumes it inside the loop.
    ServeUntil(
        [this] {
            return m_outcome != UpdateOutcome::None && m_outcome != UpdateOutcome::RestartPending;
        },
        deadline);
    return m_outcome;
}

bool UmockRig::ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    return m_loop.RunUntil(done, deadline);
}

std::vector<std::string> UmockRig::Lines() const {
    return m_dialog ? StripTimes(m_dialog->LogText()) : std::vector<std::string>{};
}

namespace {

// The calling thread's capability sets, through the system call (no libcap).
bool ThreadCaps(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}
bool SetThreadCaps(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}
constexpr std::uint32_t kDacBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

void ReadAll(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

WithoutPermissionOverride::WithoutPermissionOverride() {
    __user_cap_data_struct caps[2]{};
    if (!ThreadCaps(caps) || (caps[0].effective & kDacBits) == 0) return;
    caps[0].effective &= ~kDacBits;
    m_dropped = SetThreadCaps(caps);
}

WithoutPermissionOverride::~WithoutPermissionOverride() {
    if (!m_dropped) return;
    __user_cap_data_struct caps[2]{};
    if (!ThreadCaps(caps)) return;
    caps[0].effective |= kDacBits & caps[0].permitted;
    SetThreadCaps(caps);
}

ChildRun RunChild(const std::vector<std::string>& args, std::chrono::milliseconds deadline,
                  bool withoutPermissionOverride) {
    ChildRun run;
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The program runs under the preload too; a sanitizer build of it must accept that the
    // preload comes first (the suite's own main says so for itself).
    std::vector<std::string> environment;
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            asan += ":" + entry.substr(std::strlen("ASAN_OPTIONS="));
        } else {
            environment.push_back(entry);
        }
    }
    environment.push_back(asan);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only system calls until exec: this process has other threads' locks.
        dup2(out[1], 1);
        dup2(err[1], 2);
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        if (withoutPermissionOverride) {
            // Dropped from the bounding set, the power stays gone across exec, even for root.
            prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
            prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        return run;
    }
    const auto giveUp = std::chrono::steady_clock::now() + deadline;
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            giveUp - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[2] = {{outOpen ? out[0] : -1, POLLIN, 0}, {errOpen ? err[0] : -1, POLLIN, 0}};
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            std::string& into = i == 0 ? run.out : run.err;
            const std::size_t before = into.size();
            ReadAll(fds[i].fd, into);
            if (into.size() == before) (i == 0 ? outOpen : errOpen) = false;
        }
    }
    int status = 0;
    if (outOpen || errOpen) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(out[0]);
    close(err[0]);
    run.finished = !(outOpen || errOpen) && WIFEXITED(status);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace umock
