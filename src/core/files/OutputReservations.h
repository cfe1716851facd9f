#pragma once

#include "files/FolderListings.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <unordered_map>
#include <utility>

// The destinations one run has handed out, kept folder by folder and case-folded, so a candidate name is
// looked up without building and folding its whole path. Per wanted name it also keeps the next number to try,
// so thousands of same-named files cost one look each instead of a walk past every number already given.
class OutputReservations {
public:
    struct Folder {
        // Case-folded names handed out in the folder.
        QSet<QString> names;
        // Case-folded wanted name -> the next "name N.ext" to try.
        QHash<QString, qint64> nextNumber;
    };

    OutputReservations() = default;
    OutputReservations(const OutputReservations&) = delete;
    OutputReservations& operator=(const OutputReservations&) = delete;

    // The folder part and the name of a standardised path; the root's folder is "/", a bare name's none (null).
    static std::pair<QStringView, QStringView> folderAndName(const QString& path);
    // `path`: a standardised path, taken from now on in any case.
    void reserve(const QString& path);
    // Whether `path`, or one that differs from it only in case, was handed out.
    bool contains(const QString& path) const;
    // What was handed out in `folder`, a standardised folder, made when new. Names are asked folder by folder:
    // the folder asked last is found again without folding or hashing it.
    Folder& folder(QStringView folder);
    // `root` as a standardised path: a run plans all its files below one root, made into a path once.
    const QString& rootPath(const QUrl& root);

    // Candidate names looked at so far, for the planner's own bookkeeping.
    qint64 probes = 0;
    // What is on disk in the folders planned into.
    FolderListings onDisk = {};

private:
    // Keyed by the case-folded folder; node-based, so a folder stays where it is while others are added.
    std::unordered_map<QString, Folder> m_folders;
    QString m_lastFolder;
    Folder* m_last = nullptr;
    QUrl m_root;
    QString m_rootPath;
};
