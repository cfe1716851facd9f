#pragma once

#include <QString>

// A command line that cannot run; the front end words it and exits with status 2.
struct CliUsageError {
    enum class Kind {
        unknownOption,       // `option`
        missingValue,        // `option` came last, without its value
        parserError,         // `detail`: the parser's own text
        noInput,             // no file or folder given
        missingOutput,       // no --output
        invalidValue,        // `option`, `value`, and `allowed`: what would have been accepted
        conflictingOptions,  // `option` together with `other`
        nothingImportable,   // the inputs held no supported audio file
        reportIsSource,      // `value`: the --report path, one of the queued sources
        reportIsOutput,      // `value`: the --report path, one of the run's planned outputs
        reportFolderMissing, // `value`: the --report file's folder, which does not exist
        tagWithOutput,       // --tag with --output: tags go into the files themselves
        watchNeedsFolder,    // `value`: an input of --watch that is not a folder
        reportIsAudio,       // `value`: the --report path, an audio file there already (an earlier output)
        reportIsRecord,      // `value`: the --report path, part of an output folder's run record
        invalidSpecFile,     // `option`, `value`: the target file given, `detail`: what is wrong with it
    };

    Kind kind = Kind::parserError;
    QString option;
    QString value;
    QString allowed;
    QString other;
    QString detail;

    bool operator==(const CliUsageError&) const = default;
};
