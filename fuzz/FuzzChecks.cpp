#include "fuzz/FuzzChecks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "BuildConfig.h"
#include "app/MyUsbHidTestAppDlg.h"
#include "device/LinkState.h"
#include "device/sim/SimulatedDevice.h"
#include "engine/UpdateImage.h"
#include "engine/UpdatePacker.h"

namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

QString UpdateFile() {
    static const QString path = [] {
        // Records of 7, 124 and 130 bytes: one block, two full blocks, and a rest.
        std::vector<std::uint8_t> image = {0x00, 0x05, 0x01, 0x02, 0x03, 0xFA, 0xFF};
        for (std::size_t data : {120u, 126u}) {
            std::vector<std::uint8_t> firmware(data, static_cast<std::uint8_t>(data));
            const auto record = PackRecords(firmware, data);
            image.insert(image.end(), record.begin(), record.end());
        }
        const QString p = QDir::temp().filePath(
            QStringLiteral("UH1_fuzz_%1.led").arg(QCoreApplication::applicationPid()));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly)) Broken("cannot write the update file");
        f.write(QByteArray::fromStdString(FormatUpdateText(image)));
        return p;
    }();
    return path;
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
    const auto vid = build_config::kDefaultVendorIdValue;
    const auto pid = build_config::kDefaultProductIdValue;
    SimulatedDevice device(scenario, SimulatedDevice::Clock::Virtual, vid, pid);
    bool ended = false;
    {
        CMyUsbHidTestAppDlg dialog(device);
        dialog.SetPollPause(device.Pause());
        dialog.SetMessageBoxHandler([](const QString&, QMessageBox::Icon) {});
        dialog.SetOutcomeObserver(
            [&](UpdateOutcome o) { ended = o != UpdateOutcome::RestartPending; });
        dialog.RunStartUpSequence();
        dialog.ChooseUpdateFile(UpdateFile());
        dialog.RunUpdate();
        // A restart resumes the run when the device is back; the script bounds how often.
        QElapsedTimer timer;
        timer.start();
        while (!ended && device.Restarts() > 0 && g_bRestartPending == 1 &&
               timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        if (g_bRestartPending == 1 && device.Restarts() > 0 && !ended)
            Broken("a restart was never resumed");
        if (g_bDeviceFound != 0 || device.OpenHandles() != 0)
            Broken("the device stayed open after the run");
        const int pos = dialog.m_progress.GetPos();
        if (pos < 0 || pos > 100) Broken("the progress left 0..100");
        static const QRegularExpression percent(QStringLiteral("^(\\d{1,3}%)?$"));
        if (!percent.match(dialog.m_progress.GetText()).hasMatch())
            Broken("the progress text is no percentage");
        if (dialog.LogText().isEmpty()) Broken("a run without a log line");
    }
}
