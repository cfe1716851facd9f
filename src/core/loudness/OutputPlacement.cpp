#include "loudness/OutputPlacement.h"

#include "files/FilePaths.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

qsizetype extensionDot(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? dot : -1;
}

int linkThenUnlink(const QByteArray& from, const QByteArray& to)
{
    if (::link(from.constData(), to.constData()) != 0) {
        return errno;
    }
    ::unlink(from.constData());
    return 0;
}

int claimThenRename(const QByteArray& from, const QByteArray& to)
{
    const int claim = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0) {
        return errno;
    }
    ::close(claim);
    if (::rename(from.constData(), to.constData()) != 0) {
        const int code = errno;
        ::unlink(to.constData());
        return code;
    }
    return 0;
}

bool lacksNoReplaceRename(int code)
{
    return code == EINVAL || code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP;
}

bool lacksHardLinks(int code)
{
    return code == EPERM || code == ENOTSUP || code == EOPNOTSUPP || code == EMLINK;
}

} // namespace

namespace OutputPlacement {

int moveWithoutReplacing(const QString& from, const QString& to, Method method)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    switch (method) {
    case Method::hardLink:
        return linkThenUnlink(source, target);
    case Method::exclusiveClaim:
        return claimThenRename(source, target);
    case Method::automatic:
        break;
    }
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    int code = errno;
    if (!lacksNoReplaceRename(code)) {
        return code;
    }
    code = linkThenUnlink(source, target);
    if (code == 0 || !lacksHardLinks(code)) {
        return code;
    }
    return claimThenRename(source, target);
}

QString nextNumberedName(const QString& fileName)
{
    static const QRegularExpression numbered(QStringLiteral("^(.*) ([0-9]{1,9})$"));
    const qsizetype dot = extensionDot(fileName);
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot);
    const QRegularExpressionMatch match = numbered.match(base);
    if (match.hasMatch() && match.captured(2).toLongLong() >= 2) {
        const QString tail = u' ' + QString::number(match.captured(2).toLongLong() + 1) + extension;
        return FilePaths::stemFitting(match.captured(1), tail) + tail;
    }
    const QString tail = QStringLiteral(" 2") + extension;
    return FilePaths::stemFitting(base, tail) + tail;
}

qsizetype encodedLength(const QString& text)
{
    return QFile::encodeName(text).size();
}

QString fittedName(const QString& fileName, qsizetype maxBytes)
{
    if (encodedLength(fileName) <= maxBytes) {
        return fileName;
    }
    const qsizetype dot = extensionDot(fileName);
    QString extension = dot < 0 ? QString() : fileName.mid(dot);
    if (encodedLength(extension) >= maxBytes) {
        extension.clear();
    }
    QString base = dot < 0 ? fileName : fileName.left(dot);
    const qsizetype room = maxBytes - encodedLength(extension);
    while (!base.isEmpty() && encodedLength(base) > room) {
        // Never split a surrogate pair.
        base.chop(base.size() >= 2 && base.back().isLowSurrogate() ? 2 : 1);
    }
    return base + extension;
}

} // namespace OutputPlacement
