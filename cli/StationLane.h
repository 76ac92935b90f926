// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "cli/DeviceUpdate.h"
#include "cli/Options.h"
#include "cli/PlatformHub.h"
#include "cli/StationBoard.h"
#include "cli/UpdateFile.h"
#include "history/HistoryBook.h"

// The update of one device of a station, on a thread of its own with its own loop, platform,
// dialog and link: what `update --path PATH` does, told through the station's board.
class StationLane {
  public:
    struct Setup {
        const CliOptions& options;
        const UpdateFileExamination& file;
        StationBoard& board;
        PlatformHub* hub;      // the simulated bench; null on the real devices
        HistoryBook& history;  // shared by the lanes: one file, appended to by each
    };

    // Starts at once. `ended` runs on the lane's thread as its last act, after Result() is
    // final.
    StationLane(const Setup& setup, std::string path, std::string serial,
                std::function<void()> ended);
    ~StationLane();  // waits for the update's end

    const std::string& Path() const { return m_path; }
    const std::string& Serial() const { return m_serial; }
    const DeviceUpdateResult& Result() const { return m_result; }
    // When the lane began: a cut update is reported with the time it ran until the cut.
    std::chrono::steady_clock::time_point Began() const { return m_began; }
    // Any thread: whether the update has ended (Result() is then final).
    bool Finished() const { return m_finished.load(); }

  private:
    void Run(Setup setup, std::function<void()> ended);

    const std::string m_path;
    const std::string m_serial;
    const std::chrono::steady_clock::time_point m_began = std::chrono::steady_clock::now();
    DeviceUpdateResult m_result;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;  // last: started when everything it uses is there
};
