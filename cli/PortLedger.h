// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <map>
#include <string>

// What a station that watches its ports knows of each: whether the unit there has been
// updated, so that each plug-in is updated exactly once. A unit is updated when it arrives on
// a port; the port is updated again only once that unit has been unplugged and another
// plugged in.
//
// A removal alone cannot tell a unit's own restart from a hand that pulls it: both are the
// same event on the same port. The ledger tells them apart by what follows.
// - During the update, a unit that goes away and comes back (the same serial number, or none
//   to tell) is the update's own restart, which the update follows: no new unit. A removal
//   there is only noted, as the unit being away.
// - The update's end settles it. An update that succeeded went through its restarts: a unit
//   still away then is restarting into its new firmware (Restarting). An update that failed
//   while its unit was away, or after another unit (another serial number) took the port, lost
//   its unit to a hand: the port is Absent, and whatever arrives next is a new plug-in. A
//   failed update whose unit came back is that unit's one update: it is not tried again.
// - After an update that succeeded, a removal within the restart window followed by the same
//   unit is the unit starting its new firmware; another serial number, or an arrival after the
//   window, is a new unit. After one that failed, a removal is the unit being pulled (its
//   removal may even be told after the end it caused): what arrives next is a new plug-in.
// A unit without a serial number pulled and plugged in again before its failed update ends
// cannot be told from its restart: it counts as updated (the README tells the way out: unplug
// it and plug it in again).
class PortLedger {
  public:
    using Clock = std::chrono::steady_clock;
    enum class State {
        Absent,      // nothing there, or a unit that went away
        Queued,      // a unit there waits for a free place to be updated
        Updating,    // its update runs
        Done,        // the unit there has been updated
        Restarting,  // the updated unit went away just after its update, and may come back
    };

    explicit PortLedger(Clock::duration restartWindow) : m_window(restartWindow) {}

    // A unit the station serves is present at `path`: true when it is to be updated (the
    // port goes Queued); false for the unit already queued, being updated or updated.
    bool Arrived(const std::string& path, const std::string& serial, Clock::time_point now);
    // The unit at `path` went away: true when it was waiting in the queue and must leave it.
    bool Removed(const std::string& path, Clock::time_point now);
    void Started(const std::string& path);
    // The update at `path` ended, having succeeded or not. When the port is Absent after it,
    // a unit present there now is a new plug-in, to be told as an arrival.
    void Ended(const std::string& path, bool succeeded, Clock::time_point now);

    State StateOf(const std::string& path) const;

  private:
    struct Port {
        State state = State::Absent;
        std::string serial;         // of the unit last queued there
        Clock::time_point since{};  // when the state began
        // Only while Updating: the unit went away and has not come back yet; another unit (by
        // its serial number) arrived.
        bool away = false;
        bool replaced = false;
        bool failed = false;  // the port's last update failed
    };
    Port& At(const std::string& path);

    Clock::duration m_window;
    std::map<std::string, Port> m_ports;  // by path folded to lower case
};
