#include "model/SourceStamp.h"

#include <QFile>

#include <sys/stat.h>

std::optional<SourceStamp> SourceStamp::of(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return of(info);
}

SourceStamp SourceStamp::of(const struct stat& info)
{
    return SourceStamp{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec)};
}
