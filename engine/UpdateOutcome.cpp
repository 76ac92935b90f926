#include "engine/UpdateOutcome.h"

const char* UpdateOutcomeName(UpdateOutcome outcome) {
    switch (outcome) {
        case UpdateOutcome::None:
            return "none";
        case UpdateOutcome::Succeeded:
            return "succeeded";
        case UpdateOutcome::Completed:
            return "completed";
        case UpdateOutcome::RestartPending:
            return "restart-pending";
        case UpdateOutcome::NoFile:
            return "no-file";
        case UpdateOutcome::WrongName:
            return "wrong-name";
        case UpdateOutcome::BadFile:
            return "bad-file";
        case UpdateOutcome::TooLarge:
            return "too-large";
        case UpdateOutcome::NoDevice:
            return "no-device";
        case UpdateOutcome::NoResponse:
            return "no-response";
        case UpdateOutcome::OpenFailed:
            return "open-failed";
        case UpdateOutcome::Rejected:
            return "rejected";
        case UpdateOutcome::Unresponsive:
            return "unresponsive";
    }
    return "unknown";
}
