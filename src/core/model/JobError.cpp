#include "model/JobError.h"

#include <cerrno>

JobError JobError::fromErrno(int code, const QString& detail)
{
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return diskFull(detail);
    case EROFS:
        return readOnlyDisk(detail);
    case EACCES:
    case EPERM:
        return permissionDenied(detail);
    default:
        return writeFailed(detail);
    }
}

bool JobError::isSourceFault() const
{
    switch (kind) {
    case Kind::analysisFailed:
    case Kind::sourceMissing:
    case Kind::sourceUnreadable:
    case Kind::damagedSource:
    case Kind::notAudio:
    case Kind::outOfMemory:
    case Kind::unsupportedCodec:
        return true;
    default:
        return false;
    }
}
