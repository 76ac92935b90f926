// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StationLane.h"

#include "cli/LaneReporter.h"
#include "cli/Platform.h"

// Runs one device's update on a thread the constructor starts: Run builds the lane's own platform,
// stores the result, raises the finished flag and calls `ended`, in that order.
StationLane::StationLane(const Setup& setup, std::string path, std::string serial,
                         std::function<void()> ended)
    : m_path(std::move(path)),
      m_serial(std::move(serial)),
      m_thread(
          [this, setup, ended = std::move(ended)]() mutable { Run(setup, std::move(ended)); }) {}

StationLane::~StationLane() {
    if (m_thread.joinable()) m_thread.join();
}

void StationLane::Run(Setup setup, std::function<void()> ended) {
    const CliOptions& options = setup.options;
    LaneReporter reporter(options.json, options.quiet, m_path, setup.board.RowOf(m_path),
                          setup.board);
    std::unique_ptr<CliPlatform> p = MakeLanePlatform(options, setup.hub);
    // Found again by its place only: a serial number may read otherwise in the update mode.
    TargetCriteria criteria = Criteria(*p, options);
    criteria.path = m_path;
    criteria.serial.clear();
    m_result = UpdateDevice(*p, options, criteria, setup.file, reporter, setup.history);
    m_result.path = m_path;
    // Released before the end is told, so that `ended` never runs while this lane's platform still
    // exists.
    p.reset();
    // Set after the last write to m_result: a thread that reads true here can read the result
    // without a lock.
    m_finished = true;
    ended();
}
