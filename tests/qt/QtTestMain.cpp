// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    // Widget tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings of this run's own: the file dialog keeps the last folder it visited among the
    // user's settings, where other runs, in parallel, would change it under this one.
    const QTemporaryDir settings;
    if (settings.isValid()) qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    // A runtime folder of its own too, gone with the run: without one Qt makes a shared one
    // under the temporary folder and leaves it there.
    const QTemporaryDir runtime;
    if (runtime.isValid()) qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
