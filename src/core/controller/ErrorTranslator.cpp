#include "controller/ErrorTranslator.h"

#include "text/L.h"
#include "text/LanguageManager.h"

namespace {

// The name between typographic quotes, with the sentence around it, in the current language.
QString quoted(const QString& fileName, const QString& englishBefore, const QString& englishAfter,
               const QString& russianBefore, const QString& russianAfter)
{
    // Both sentences are built before pick chooses. For "a.wav" the English save error starts with
    // Could not save “a.wav”. and the advice follows on a new line.
    return LanguageManager::pick(englishBefore + fileName + englishAfter, russianBefore + fileName + russianAfter);
}

// Serves a failed analysis, a damaged source and, at the end of translate, a kind that no case
// matched.
QString damagedMessage(const QString& fileName)
{
    return quoted(fileName, QStringLiteral("Could not process \u201C"),
                  QStringLiteral("\u201D.\nThe file may be damaged or use an unsupported codec."),
                  QStringLiteral("Не удалось обработать \u00AB"),
                  QStringLiteral("\u00BB.\nФайл может быть повреждён или использовать неподдерживаемый кодек."));
}

QString diskFullMessage(const QString& fileName)
{
    return quoted(fileName, QStringLiteral("Could not save \u201C"),
                  QStringLiteral("\u201D.\nThe disk is full \u2014 free up space and try again."),
                  QStringLiteral("Не удалось сохранить \u00AB"),
                  QStringLiteral("\u00BB.\nДиск заполнен \u2014 освободите место и повторите."));
}

QString permissionMessage(const QString& fileName)
{
    return quoted(fileName, QStringLiteral("Could not write \u201C"),
                  QStringLiteral("\u201D.\nSonavel doesn\u2019t have permission for that folder."),
                  QStringLiteral("Не удалось записать \u00AB"),
                  QStringLiteral("\u00BB.\nУ Sonavel нет прав на эту папку."));
}

QString genericSaveMessage(const QString& fileName)
{
    return quoted(fileName, QStringLiteral("Could not save \u201C"),
                  QStringLiteral("\u201D.\nCheck that the output folder is writable and has enough free space."),
                  QStringLiteral("Не удалось сохранить \u00AB"),
                  QStringLiteral("\u00BB.\nПроверьте, что папка вывода доступна для записи и на диске есть место."));
}

QString skippedMessage(const QString& fileName)
{
    // The verb comes before the name in English and after it in Russian, which is why each
    // language brings its own text for both sides of the name.
    return quoted(fileName, QStringLiteral("Skipped \u201C"),
                  QStringLiteral("\u201D to avoid overwriting the original file.\nChoose an output folder outside the "
                                 "source."),
                  QStringLiteral("Файл \u00AB"),
                  QStringLiteral("\u00BB пропущен, чтобы не перезаписать оригинал.\nВыберите папку вывода вне "
                                 "источника."));
}

// There is no default label: the value is cast from a plain error code, and one that matches no
// enumerator leaves the switch and gets the same general message as `other`.
QString tagProblemMessage(const QString& fileName, TagWriteProblem problem)
{
    switch (problem) {
    case TagWriteProblem::notWritable:
        return L::tagsFileNotWritable(fileName);
    case TagWriteProblem::diskFull:
        return L::tagsDiskFull(fileName);
    case TagWriteProblem::readOnlyDisk:
        return L::tagsReadOnlyDisk(fileName);
    case TagWriteProblem::unsupportedFormat:
        return L::tagsUnsupportedFormat(fileName);
    case TagWriteProblem::audioChanged:
        return L::tagsWouldChangeAudio(fileName);
    case TagWriteProblem::silent:
        return L::tagsSilentFile(fileName);
    case TagWriteProblem::other:
        break;
    }
    return L::tagsNotWritten(fileName);
}

// The words for the log: the payload the message leaves out, in the current language, then what the system said.
std::optional<QString> detailOf(const JobError& error)
{
    if (error.endsEarly) {
        return L::fileEndsEarly(error.endsEarly->first, error.endsEarly->second);
    }
    if (error.undecodable) {
        return L::undecodableStretches(*error.undecodable);
    }
    return error.detail.isEmpty() ? std::nullopt : std::optional(error.detail);
}

FriendlyError ofFile(const JobError& error, const QString& fileName)
{
    const std::optional<QString> detail = detailOf(error);
    switch (error.kind) {
    case JobError::Kind::analysisFailed:
    case JobError::Kind::damagedSource:
        return {damagedMessage(fileName), detail.value_or(QString())};
    case JobError::Kind::notAudio:
        return {damagedMessage(fileName), L::notSupportedAudioFile() + u'\n' + error.detail};
    case JobError::Kind::writeFailed:
        return {genericSaveMessage(fileName), error.detail};
    case JobError::Kind::diskFull:
        return {diskFullMessage(fileName), error.detail};
    case JobError::Kind::readOnlyDisk:
        return {L::failedReadOnlyDisk(fileName), error.detail};
    case JobError::Kind::permissionDenied:
        return {permissionMessage(fileName), error.detail};
    case JobError::Kind::engineMissing:
        return {L::engineMissing(), detail};
    case JobError::Kind::destinationEqualsSource:
        return {skippedMessage(fileName), std::nullopt};
    case JobError::Kind::cancelled:
        return {LanguageManager::pick(QStringLiteral("Cancelled."), QStringLiteral("Отменено.")), std::nullopt};
    case JobError::Kind::engineStopped:
        if (error.code != 0) {
            return {L::engineStopped(), L::engineEndedBySignal(error.code)};
        }
        return {L::engineStopped(), std::nullopt};
    case JobError::Kind::engineUnresponsive:
        return {L::engineUnresponsive(error.code), std::nullopt};
    case JobError::Kind::outputChanged:
        return {L::outputChangedDuringRender(), std::nullopt};
    case JobError::Kind::outOfMemory:
        return {L::needsMoreMemory(), detail};
    case JobError::Kind::sourceMissing:
        return {L::failedSourceMissing(fileName), std::nullopt};
    case JobError::Kind::sourceUnreadable:
        return {L::failedSourceUnreadable(fileName), error.detail};
    case JobError::Kind::nameTooLong:
        return {L::failedNameTooLong(fileName), error.detail};
    case JobError::Kind::tagsNotWritten:
        return {tagProblemMessage(fileName, static_cast<TagWriteProblem>(error.code)), detail};
    case JobError::Kind::unsupportedCodec:
        return {L::failedUnsupportedCodec(fileName), error.detail};
    case JobError::Kind::streamNotKept:
        return {L::failedStreamNotKept(fileName), error.detail};
    }
    return {damagedMessage(fileName), std::nullopt};
}

} // namespace

FriendlyError ErrorTranslator::translate(const JobError& error, const QString& fileName)
{
    FriendlyError friendly = ofFile(error, fileName);
    // A video written track by track: which track failed, and what is already in place.
    if (error.track > 0) {
        friendly.message += u'\n' + L::audioTrackNotWritten(error.track);
    }
    if (!error.writtenOutputs.isEmpty()) {
        friendly.message += u'\n' + L::tracksAlreadyWritten(error.writtenOutputs);
    }
    return friendly;
}
