#include "loudness/EngineProcessFailure.h"

std::optional<JobError> engineProcessFailure(const EngineFailure& failure)
{
    switch (failure.kind) {
    case EngineFailure::Kind::engineMissing:
        return JobError::engineMissing();
    case EngineFailure::Kind::launchFailed:
        return JobError::engineMissing(failure.message);
    case EngineFailure::Kind::engineStopped:
        return JobError::engineStopped(failure.signal);
    case EngineFailure::Kind::engineUnresponsive:
        return JobError::engineUnresponsive(failure.quietSeconds);
    case EngineFailure::Kind::cancelled:
        return JobError::cancelled();
    case EngineFailure::Kind::fileFailed:
        break;
    }
    return std::nullopt;
}
