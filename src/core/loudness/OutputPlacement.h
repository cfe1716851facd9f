#pragma once

#include <QString>

// Putting a finished render at its destination without ever replacing a file.
namespace OutputPlacement {

enum class Method {
    // renameat2(RENAME_NOREPLACE), then the fallbacks for file systems without it.
    automatic,
    // link + unlink, for file systems without RENAME_NOREPLACE.
    hardLink,
    // An exclusive create claims the name, then the rename replaces only that claim (no hard links either).
    exclusiveClaim,
};

// Moves `from` onto `to` unless a file is there; 0, or the errno that stopped it (EEXIST when taken).
int moveWithoutReplacing(const QString& from, const QString& to, Method method = Method::automatic);

// The name after `fileName` in the run's numbering: "take 2.wav" after "take.wav", "take 3.wav" after "take 2.wav".
QString nextNumberedName(const QString& fileName);

// `fileName` cut to at most `maxBytes` of the file system's encoding, its extension kept.
QString fittedName(const QString& fileName, qsizetype maxBytes);

// The byte length of `text` in the file system's encoding.
qsizetype encodedLength(const QString& text);

} // namespace OutputPlacement
