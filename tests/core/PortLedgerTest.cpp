// SPDX-License-Identifier: GPL-3.0-or-later
// A watching station updates each unit once: the ledger's answers to the arrivals and
// removals of one port, step by step.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/PortLedger.h"

namespace {

using State = PortLedger::State;

// One event told to the ledger and what must hold right after it. The rows below fill the fields
// by position, so the order of the members is part of the table's format: a field added in the
// middle would shift the values of every row.
struct Step {
    // End and Fail both close an update and differ only in the success flag handed to the ledger.
    enum Kind { Arrive, Remove, Start, End, Fail } kind;  // End: the update succeeded
    // Milliseconds from the start of the case, not from the step before: a removal at 5100 after
    // an end at 5000 comes 100 ms later. Started takes no time, so on a Start step the value only
    // shows the reader where the step lies.
    int atMs;
    // Empty on an Arrive step stands for a unit that reports no serial number. On the other kinds
    // it is not read and only fills the place before the next field.
    const char* serial = "";  // of an arrival
    // Start, End and Fail have no answer to compare, so their rows' false is not checked.
    bool answer = false;      // what Arrive or Remove says: update it; take it off the queue
    // Compared after every step, which is the only check that Start, End and Fail get.
    State after = State::Absent;
};

// The steps of a case act on one ledger in turn, so each expectation rests on all the steps before
// it; inserting or moving one can change what the later ones must say.
struct LedgerCase {
    const char* name;
    std::vector<Step> steps;
};

// GoogleTest finds this by the argument's namespace, so it must stay in the same one as
// LedgerCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const LedgerCase& c, std::ostream* os) {
    *os << c.name;
}

class Ledger : public ::testing::TestWithParam<LedgerCase> {};

// Plays a case's steps into a fresh ledger, checking the direct answer where there is one and then
// the port's state. The checks are EXPECTs, so a case runs on after a mismatch; the lowest step
// number reported is the one to look at first, as later ones may only follow from it.
TEST_P(Ledger, UpdatesEachUnitOnce) {
    // Ten seconds is the limit the rows' times are built around. After a success at 5000, a
    // removal at 5100 counts as a restart, one at 60000 does not. Gone since 5100, a unit back at
    // 6000 (900 ms) is the same one, but at 16000 (10900 ms) it is new. Changing this value means
    // going through those times again.
    PortLedger ledger(std::chrono::seconds(10));
    // The clock is read once and the steps' times are computed from it, so a case that spans a
    // minute runs without waiting.
    const auto t0 = PortLedger::Clock::now();
    // Counts from 1; it names the step in a failure and also picks the spelling of the path.
    int n = 0;
    for (const Step& s : GetParam().steps) {
        ++n;
        const auto now = t0 + std::chrono::milliseconds(s.atMs);
        // The port is named in other letters now and then: it is the same port.
        const std::string path = n % 2 ? "usb-1-1.4:1.0" : "USB-1-1.4:1.0";
        // In the rows Start is the second step wherever it occurs, so it names the port in
        // capitals after an arrival in small letters: a ledger that told the two apart would not
        // find the queued unit.
        switch (s.kind) {
            case Step::Arrive:
                EXPECT_EQ(ledger.Arrived(path, s.serial, now), s.answer) << "step " << n;
                break;
            case Step::Remove:
                // True only for a unit still waiting: removed at 100 it leaves the queue, and the
                // repeated removal at 150 answers false.
                EXPECT_EQ(ledger.Removed(path, now), s.answer) << "step " << n;
                break;
            case Step::Start:
                ledger.Started(path);
                break;
            case Step::End:
            case Step::Fail:
                // The result depends on whether the unit is there. A failure with the unit present
                // gives Done, and one after its removal gives Absent; a success after its removal
                // gives Restarting, since the unit is then expected back.
                ledger.Ended(path, s.kind == Step::End, now);
                break;
        }
        // Asked in small letters whatever the step used, so the even steps also show that a change
        // made under the capitals is seen under the other spelling.
        EXPECT_EQ(ledger.StateOf("usb-1-1.4:1.0"), s.after) << "step " << n;
    }
}

// Neighbouring rows differ in one circumstance, which shows what decides. A removal 100 ms after a
// success is a restart, yet 50 ms after a failure it is an unplugging, so the outcome counts and
// not just the time. Another serial number 100 ms after the removal is queued at once, without
// waiting out the limit. An arrival during an update is answered false and not queued for later:
// "B" at 1550 has to arrive again at 1650. The names become parts of test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Ports, Ledger,
    ::testing::Values(LedgerCase{"RepeatedArrivalQueuesOnce",
                                 {{Step::Arrive, 0, "A", true, State::Queued},
                                  {Step::Arrive, 5, "A", false, State::Queued}}},
                      LedgerCase{"ItsOwnRestartDuringTheUpdateIsNoNewUnit",
                                 {{Step::Arrive, 0, "A", true, State::Queued},
                                  {Step::Start, 1, "", false, State::Updating},
                                  {Step::Remove, 300, "", false, State::Updating},
                                  {Step::Arrive, 900, "A", false, State::Updating},
                                  {Step::End, 5000, "", false, State::Done}}},
                      LedgerCase{"ItsRestartAfterTheUpdateIsNoNewUnit",
                                 {{Step::Arrive, 0, "A", true, State::Queued},
                                  {Step::Start, 1, "", false, State::Updating},
                                  {Step::End, 5000, "", false, State::Done},
                                  {Step::Remove, 5100, "", false, State::Restarting},
                                  {Step::Arrive, 6000, "A", false, State::Done}}},
                      LedgerCase{"WithoutSerialNumbersTheRestartIsTheSameUnit",
                                 {{Step::Arrive, 0, "", true, State::Queued},
                                  {Step::Start, 1, "", false, State::Updating},
                                  {Step::End, 5000, "", false, State::Done},
                                  {Step::Remove, 5100, "", false, State::Restarting},
                                  {Step::Arrive, 6000, "", false, State::Done}}},
                      LedgerCase{"AnotherSerialNumberIsANewUnitAtOnce",
                                 {{Step::Arrive, 0, "A", true, State::Queued},
                                  {Step::Start, 1, "", false, State::Updating},
                                  {Step::End, 5000, "", false, State::Done},
                                  {Step::Remove, 5100, "", false, State::Restarting},
                                  {Step::Arrive, 5200, "B", true, State::Queued}}},
                      LedgerCase{"UnpluggedLongAfterItsUpdateThenPluggedAgainIsUpdatedAgain",
                                 {{Step::Arrive, 0, "A", true, State::Queued},
                                  {Step::Start, 1, "", false, State::Updating},
                                  {Step::End, 5000, "", false, State::Done},
                                  {Step::Remove, 60000, "", false, State::Absent},
                                  {Step::Arrive, 61000, "A", true, State::Queued}}},
                      LedgerCase{"GoneLongerThanARestartTakesIsANewUnit",
                                 {{Step::Arrive, 0, "", true, State::Queued},
                                  {Step::Start, 1, "", false, State::Updating},
                                  {Step::End, 5000, "", false, State::Done},
                                  {Step::Remove, 5100, "", false, State::Restarting},
                                  {Step::Arrive, 16000, "", true, State::Queued}}},
                      // The technician's bench: pulled mid-transfer, the update fails, and the
                      // replacement on that port must not wait for ever.
                      LedgerCase{"PulledWhileUpdatingThenAnotherSerialIsANewPlugIn",
                                 {{Step::Arrive, 0, "A", true, State::Queued},
                                  {Step::Start, 1, "", false, State::Updating},
                                  {Step::Remove, 1500, "", false, State::Updating},
                                  {Step::Fail, 1600, "", false, State::Absent},
                                  {Step::Arrive, 8000, "B", true, State::Queued}}},
                      LedgerCase{"PulledWhileUpdatingThenTheSameSerialIsANewPlugIn",
                                 {{Step::Arrive, 0, "A", true, State::Queued},
                                  {Step::Start, 1, "", false, State::Updating},
                                  {Step::Remove, 1500, "", false, State::Updating},
                                  {Step::Fail, 1600, "", false, State::Absent},
                                  {Step::Arrive, 2000, "A", true, State::Queued}}},
                      LedgerCase{"PulledWhileUpdatingThenNoSerialIsANewPlugIn",
                                 {{Step::Arrive, 0, "", true, State::Queued},
                                  {Step::Start, 1, "", false, State::Updating},
                                  {Step::Remove, 1500, "", false, State::Updating},
                                  {Step::Fail, 1600, "", false, State::Absent},
                                  {Step::Arrive, 2000, "", true, State::Queued}}},
                      LedgerCase{"AnotherSerialArrivingBeforeTheFailedEndIsANewPlugIn",
                                 {{Step::Arrive, 0, "A", true, State::Queued},
                                  {Step::Start, 1, "", false, State::Updating},
                                  {Step::Remove, 1500, "", false, State::Updating},
                                  {Step::Arrive, 1550, "B", false, State::Updating},
                                  {Step::Fail, 1600, "", false, State::Absent},
                                  {Step::Arrive, 1650, "B", true, State::Queued}}},
                      // The removal that made the update fail told only after its end, as a
                      // busy machine may deliver it: the unit was pulled, not restarted.
                      LedgerCase{"PulledAsItsUpdateFailsThenAnotherSerialIsANewPlugIn",
                                 {{Step::Arrive, 0, "", true, State::Queued},
                                  {Step::Start, 1, "", false, State::Updating},
                                  {Step::Fail, 1600, "", false, State::Done},
                                  {Step::Remove, 1650, "", false, State::Absent},
                                  {Step::Arrive, 8000, "P-0002", true, State::Queued}}},
                      // The way out for a unit whose update failed: unplug it and plug it in.
                      LedgerCase{"FailedThenUnpluggedAndPluggedAgainIsTriedAgain",
                                 {{Step::Arrive, 0, "A", true, State::Queued},
                                  {Step::Start, 1, "", false, State::Updating},
                                  {Step::Fail, 2000, "", false, State::Done},
                                  {Step::Remove, 3000, "", false, State::Absent},
                                  {Step::Arrive, 3500, "A", true, State::Queued}}},
                      // Back from its restart, then rejected: its one update was that.
                      LedgerCase{"RestartedThenFailedWhilePresentIsNotTriedAgain",
                                 {{Step::Arrive, 0, "A", true, State::Queued},
                                  {Step::Start, 1, "", false, State::Updating},
                                  {Step::Remove, 300, "", false, State::Updating},
                                  {Step::Arrive, 600, "A", false, State::Updating},
                                  {Step::Fail, 2000, "", false, State::Done},
                                  {Step::Arrive, 2100, "A", false, State::Done}}},
                      // Its completion status, then its restart before the update's end was
                      // told: still its own restart.
                      LedgerCase{"AwayWhenItsUpdateSucceedsIsItsRestart",
                                 {{Step::Arrive, 0, "A", true, State::Queued},
                                  {Step::Start, 1, "", false, State::Updating},
                                  {Step::Remove, 4990, "", false, State::Updating},
                                  {Step::End, 5000, "", false, State::Restarting},
                                  {Step::Arrive, 5300, "A", false, State::Done}}},
                      LedgerCase{"UnpluggedWhileWaitingLeavesTheQueue",
                                 {{Step::Arrive, 0, "A", true, State::Queued},
                                  {Step::Remove, 100, "", true, State::Absent},
                                  {Step::Remove, 150, "", false, State::Absent},
                                  {Step::Arrive, 200, "A", true, State::Queued}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
