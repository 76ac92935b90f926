// Whole runs of travenquoridex-cli, as a script on a production line would make them.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "SimFixture.h"
#include "engine/UpdateImage.h"

namespace {

using testing_support::Firmware;
using testing_support::LogLines;

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CliRun Cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TQ_CLI_PATH), args);
    EXPECT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

class CliFiles {
  public:
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString Image(const std::vector<std::uint8_t>& image, const QString& name = "UH1_cli.led") {
        return Write(name, QByteArray::fromStdString(FormatUpdateText(image)));
    }
    QByteArray Read(const QString& name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

struct RunCase {
    const char* name;
    const char* scenario;
    bool oversized;  // the file holds one byte value more than the image
    QStringList linesAfterOpen;
    int exitCode;
    bool deviceHoldsFile;
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class CliUpdate : public ::testing::TestWithParam<RunCase> {};

TEST_P(CliUpdate, LogExitStatusAndDeviceBytes) {
    const RunCase& c = GetParam();
    CliFiles files;
    const auto image = PackRecords(Firmware(600), 60);
    QString file = files.Image(image);
    if (c.oversized) {
        std::string text;
        for (std::uint32_t i = 0; i <= kUpdateImageCapacity; ++i) text += "00";
        file = files.Write("UH1_big.led", QByteArray::fromStdString(text));
    }
    const QString scenario =
        files.Write("s.scn", QByteArray("clock virtual\nrestart 0\n") + c.scenario);
    const CliRun run = Cli({"update", file, "--simulate=" + scenario, "--wait", "1",
                            "--device-dump", files.dir.filePath("dump.bin")});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    QStringList lines = LogLines(QString(run.out).replace("\n", "\r\n"));
    const qsizetype open = lines.indexOf(QRegularExpression("^Open Update File: .*"));
    ASSERT_GE(open, 0) << run.out.toStdString();
    EXPECT_EQ(lines.mid(open + 1), c.linesAfterOpen) << run.out.toStdString();
    const QByteArray dump = files.Read("dump.bin");
    if (c.deviceHoldsFile) {
        EXPECT_EQ(dump, QByteArray(reinterpret_cast<const char*>(image.data()),
                                   static_cast<qsizetype>(image.size())));
    } else {
        // Whatever the device took is a whole number of the file's own records, in order.
        EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(image.data()),
                               static_cast<qsizetype>(image.size()))
                        .startsWith(dump));
    }
}

const QString kFound = "Found the TRAVENQUORIDEX Device.";
const QString kOpen = "The Update Device is Open successfully!";
const QString kDone = "The Target updates successfully!";
const QString kRestart = "Wait for the Update Device to restart...";

INSTANTIATE_TEST_SUITE_P(
    Scenarios, CliUpdate,
    ::testing::Values(
        RunCase{"RestartAndResume",
                "",
                false,
                {kFound, kRestart, kFound, kOpen, "Downloading...", kDone},
                0,
                true},
        RunCase{
            "RecoversFromFaults",
            "update-mode\nstatus 32 record 2\nsilence record 3 attempt 1-3\nshort 30 record 4\n",
            false,
            {kFound, kOpen, "Downloading...", "Error: The CRC of the download file is error!",
             kDone},
            0,
            true},
        RunCase{"RejectionLimit",
                "update-mode\nstatus 33 record 2 attempt 1-5\n",
                false,
                {kFound, kOpen, "Downloading...", "Error: The download file has been damaged!",
                 "Error: The download file has been damaged!",
                 "Error: The download file has been damaged!",
                 "Error: The download file has been damaged!", "Error in updating!"},
                71,
                false},
        RunCase{"SilenceLimit",
                "update-mode\nsilence record 1 attempt 1-20\n",
                false,
                {kFound, kOpen, "Downloading...", "Error: The update device doesn't respond!"},
                70,
                false},
        RunCase{"NeverComesBack", "never-back\n", false, {kFound, kRestart}, 72, false},
        RunCase{"EndlessRestarts",
                "reset-always\n",
                false,
                {kFound, kRestart, kFound, kRestart, kFound, kRestart, kFound, kRestart, kFound,
                 kRestart, kFound, kRestart, kFound, kRestart, kFound, kRestart, kFound, kRestart},
                72,
                false},
        RunCase{"SilentDevice",
                "silent\n",
                false,
                {"Error: The update device has no response!"},
                70,
                false},
        RunCase{"OversizedFile",
                "update-mode\n",
                true,
                {"Error: The download file is too large!"},
                65,
                false},
        RunCase{"CompletesEarly",
                "update-mode\ncomplete-after-record 4\n",
                false,
                {kFound, kOpen, "Downloading...", "Update successfully!",
                 "The device is restarting, please wait!"},
                0,
                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliUpdateExits, NoDeviceAndBadFileAndBadScenario) {
    CliFiles files;
    const QString good = files.Image(PackRecords(Firmware(120), 60));
    const QString bad = files.Write("UH1_bad.led", "00 03 01 00 00");
    const QString absent = files.Write("absent.scn", "absent\nclock virtual\n");
    const QString broken = files.Write("broken.scn", "update-mode\nstatus lots record 1\n");
    const QString virt = files.Write("v.scn", "clock virtual\nupdate-mode\n");
    EXPECT_EQ(Cli({"update", good, "--simulate=" + absent, "--wait", "0"}).exitCode, 69);
    const CliRun noDevice = Cli({"update", good, "--simulate=" + absent, "--wait", "1"});
    EXPECT_EQ(noDevice.exitCode, 69);
    EXPECT_TRUE(noDevice.err.contains("appeared within 1 s")) << noDevice.err.toStdString();
    const CliRun badFile = Cli({"update", bad, "--simulate=" + virt});
    EXPECT_EQ(badFile.exitCode, 65);
    EXPECT_TRUE(badFile.out.contains("Error: The download file is error!"));
    const CliRun badScenario = Cli({"update", good, "--simulate=" + broken});
    EXPECT_EQ(badScenario.exitCode, 64);
    EXPECT_TRUE(badScenario.err.contains("line 2:")) << badScenario.err.toStdString();
    EXPECT_EQ(Cli({"update"}).exitCode, 64);
    EXPECT_EQ(Cli({"frobnicate"}).exitCode, 64);
    EXPECT_EQ(Cli({"update", good, "--vid", "XYZ"}).exitCode, 64);
}

TEST(CliJson, OneObjectALineEndingWithTheResult) {
    CliFiles files;
    const QString file = files.Image(PackRecords(Firmware(300), 60));
    const QString scenario = files.Write("s.scn", "clock virtual\nrestart 0\n");
    const CliRun run = Cli({"update", file, "--simulate=" + scenario, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    int logs = 0, progress = 0;
    for (const QString& line : lines) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        const QString type = doc.object()["type"].toString();
        logs += type == "log";
        progress += type == "progress";
        if (type == "log") {
            EXPECT_TRUE(doc.object().contains("time"));
        }
    }
    EXPECT_GT(logs, 5);
    EXPECT_EQ(progress, 6) << "the start, then one per record";
    const QJsonObject result = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    EXPECT_EQ(result["type"].toString(), "result");
    EXPECT_EQ(result["outcome"].toString(), "succeeded");
    EXPECT_EQ(result["exit"].toInt(), 0);
}

TEST(CliPack, PackCheckUpdateRoundTripForRecordSizes) {
    CliFiles files;
    const auto firmware = Firmware(2000, 99);
    const QString raw = files.Write(
        "firmware.bin", QByteArray(reinterpret_cast<const char*>(firmware.data()), 2000));
    const QString scenario = files.Write("s.scn", "clock virtual\nupdate-mode\n");
    for (int size : {1, 58, 61, 62, 63, 124, 200, 2000}) {
        const QString packed = files.dir.filePath(QStringLiteral("UH1_%1.led").arg(size));
        ASSERT_EQ(Cli({"pack", raw, "-o", packed, "--record-size", QString::number(size)}).exitCode,
                  0)
            << size;
        const CliRun check = Cli({"check", packed});
        EXPECT_EQ(check.exitCode, 0) << size;
        const int records = (2000 + size - 1) / size;
        EXPECT_TRUE(check.out.contains(QStringLiteral("%1 records").arg(records)))
            << check.out.toStdString();
        const QString dump = files.dir.filePath("dump.bin");
        ASSERT_EQ(
            Cli({"update", packed, "--simulate=" + scenario, "--device-dump", dump, "--quiet"})
                .exitCode,
            0)
            << size;
        auto image = std::make_unique<UpdateImage>();
        QFile text(packed);
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        ASSERT_TRUE(ParseUpdateText(text.readAll().toStdString(), *image));
        EXPECT_EQ(files.Read("dump.bin"),
                  QByteArray(reinterpret_cast<const char*>(image->bytes.data()),
                             static_cast<qsizetype>(image->size)))
            << size;
    }
}

TEST(CliPack, RefusesNamesAndSizesTheUpdaterWouldNotTake) {
    CliFiles files;
    const QString small = files.Write("small.bin", QByteArray(100, '\x5A'));
    const QString large = files.Write("large.bin", QByteArray(131072, '\x01'));
    EXPECT_EQ(Cli({"pack", small, "-o", files.dir.filePath("firmware.led")}).exitCode, 64);
    const CliRun tooLarge = Cli({"pack", large, "-o", files.dir.filePath("UH1_large.led")});
    EXPECT_EQ(tooLarge.exitCode, 65);
    EXPECT_TRUE(tooLarge.err.contains("the image holds 131072")) << tooLarge.err.toStdString();
    EXPECT_FALSE(QFile::exists(files.dir.filePath("UH1_large.led")));
}

TEST(CliCheck, ReportsTheFirstBadRecord) {
    CliFiles files;
    auto image = PackRecords(Firmware(180), 60);
    image[64 + 10] ^= 0xFF;  // a data byte of record 2
    const CliRun bad = Cli({"check", files.Image(image)});
    EXPECT_EQ(bad.exitCode, 65);
    EXPECT_TRUE(bad.err.contains("record 2 at offset 64")) << bad.err.toStdString();
    EXPECT_EQ(Cli({"check", files.dir.filePath("UH1_missing.led")}).exitCode, 65);
    EXPECT_EQ(Cli({"check", files.Write("firmware.led", "00 02 00 00")}).exitCode, 65);
}

TEST(CliList, MarksTheTarget) {
    CliFiles files;
    const QString scenario = files.Write("s.scn", "other usb-1-2:1.0 046D C077\n");
    const CliRun run = Cli({"list", "--simulate=" + scenario});
    EXPECT_EQ(run.exitCode, 0);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("  usb-1-2:1.0")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("* usb-sim-1-1:1.0")) << lines[1].toStdString();
    // A device of another identity is listed but is no target.
    const QString other = files.Write("o.scn", "id 4321 8765\n");
    const CliRun notOurs = Cli({"list", "--simulate=" + other});
    EXPECT_EQ(notOurs.exitCode, 69);
    EXPECT_TRUE(notOurs.out.startsWith("  usb-sim-1-1:1.0")) << notOurs.out.toStdString();
    const CliRun asked = Cli({"list", "--simulate=" + other, "--vid", "4321", "--pid", "8765"});
    EXPECT_EQ(asked.exitCode, 0);
    EXPECT_TRUE(asked.out.startsWith("* usb-sim-1-1:1.0")) << asked.out.toStdString();
}

}  // namespace
