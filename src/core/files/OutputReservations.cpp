#include "files/OutputReservations.h"

#include "files/FilePaths.h"

std::pair<QStringView, QStringView> OutputReservations::folderAndName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) {
        return {QStringView(), QStringView(path)};
    }
    return {slash == 0 ? QStringView(u"/") : QStringView(path).left(slash), QStringView(path).mid(slash + 1)};
}

OutputReservations::Folder& OutputReservations::folder(QStringView folder)
{
    if (!m_last || m_lastFolder != folder) {
        m_lastFolder = folder.toString();
        m_last = &m_folders[m_lastFolder.toCaseFolded()];
    }
    return *m_last;
}

void OutputReservations::reserve(const QString& path)
{
    const auto [folderPart, name] = folderAndName(path);
    folder(folderPart).names.insert(name.toString().toCaseFolded());
}

bool OutputReservations::contains(const QString& path) const
{
    const auto [folderPart, name] = folderAndName(path);
    const auto found = m_folders.find(folderPart.toString().toCaseFolded());
    return found != m_folders.end() && found->second.names.contains(name.toString().toCaseFolded());
}

const QString& OutputReservations::rootPath(const QUrl& root)
{
    if (m_rootPath.isNull() || !(root == m_root)) {
        m_root = root;
        m_rootPath = FilePaths::standardized(root);
    }
    return m_rootPath;
}
