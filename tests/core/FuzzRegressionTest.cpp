// Replays every seed and every input a fuzzer ever broke the tool with.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "BuildConfig.h"
#include "fuzz/FuzzChecks.h"

namespace {

void Replay(const char* target, void (*check)(const std::uint8_t*, std::size_t)) {
    int replayed = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const QDir dir(QStringLiteral("%1/fuzz/%2/%3").arg(build_config::kSourceDir, kind, target));
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray bytes = f.readAll();
            SCOPED_TRACE(name.toStdString());
            check(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                  static_cast<std::size_t>(bytes.size()));
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0) << "no inputs found for " << target;
}

TEST(FuzzRegressions, UpdateFileInputs) {
    Replay("update_file", CheckUpdateText);
}

TEST(FuzzRegressions, DeviceAnswerInputs) {
    Replay("device_answers", CheckDeviceAnswers);
}

}  // namespace
