// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/UpdateOutcome.h"

namespace {

// A run that never ended for good (still waiting for a restart) counts as a lost restart.
constexpr UpdateOutcomeInfo kOutcomes[] = {
    {UpdateOutcome::None, "none", kExitRestartLost},
    {UpdateOutcome::Succeeded, "succeeded", kExitOk},
    {UpdateOutcome::Completed, "completed", kExitOk},
    {UpdateOutcome::RestartPending, "restart-pending", kExitRestartLost},
    {UpdateOutcome::NoFile, "no-file", kExitBadFile},
    {UpdateOutcome::WrongName, "wrong-name", kExitBadFile},
    {UpdateOutcome::BadFile, "bad-file", kExitBadFile},
    {UpdateOutcome::TooLarge, "too-large", kExitBadFile},
    {UpdateOutcome::NoDevice, "no-device", kExitNoDevice},
    {UpdateOutcome::NoResponse, "no-response", kExitNoResponse},
    {UpdateOutcome::OpenFailed, "open-failed", kExitRejected},
    {UpdateOutcome::Rejected, "rejected", kExitRejected},
    {UpdateOutcome::Unresponsive, "unresponsive", kExitNoResponse},
    {UpdateOutcome::Busy, "busy", kExitBusy},
    {UpdateOutcome::LockFailed, "lock-failed", kExitLockFailed},
};

// The search compares the outcome field of each row, so neither the order of the rows nor the
// numeric values of the enum matter. The pointer it returns leads into a constant table that lives
// as long as the program.
const UpdateOutcomeInfo* Find(UpdateOutcome outcome) {
    for (const UpdateOutcomeInfo& row : kOutcomes) {
        if (row.outcome == outcome) return &row;
    }
    // Null means the value has no row; both callers below test for it and substitute an answer of
    // their own.
    return nullptr;
}

}  // namespace

std::span<const UpdateOutcomeInfo> UpdateOutcomeTable() {
    return kOutcomes;
}

// The text belongs to the table or is a literal, so the caller must not free it.
const char* UpdateOutcomeName(UpdateOutcome outcome) {
    const UpdateOutcomeInfo* row = Find(outcome);
    return row ? row->name : "unknown";
}

int UpdateOutcomeExitStatus(UpdateOutcome outcome) {
    const UpdateOutcomeInfo* row = Find(outcome);
    // A value without a row ends with 72, as None does, so a script never takes it for success.
    return row ? row->exitStatus : kExitRestartLost;
}
