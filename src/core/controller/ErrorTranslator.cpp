#include "controller/ErrorTranslator.h"

#include "text/L.h"
#include "text/LanguageManager.h"

namespace {

// The name between typographic quotes, with the sentence around it, in the current language.
QString quoted(const QString& fileName, const QString& englishBefore, const QString& englishAfter,
               const QString& russianBefore, const QString& russianAfter)
{
    return LanguageManager::pick(englishBefore + fileName + englishAfter, russianBefore + fileName + russianAfter);
}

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
    return quoted(fileName, QStringLiteral("Skipped \u201C"),
                  QStringLiteral("\u201D to avoid overwriting the original file.\nChoose an output folder outside the "
                                 "source."),
                  QStringLiteral("Файл \u00AB"),
                  QStringLiteral("\u00BB пропущен, чтобы не перезаписать оригинал.\nВыберите папку вывода вне "
                                 "источника."));
}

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

} // namespace

FriendlyError ErrorTranslator::translate(const ProcessingError& error, const QString& fileName)
{
    switch (error.kind) {
    case ProcessingError::Kind::analysisFailed:
        return {damagedMessage(fileName), error.text};
    case ProcessingError::Kind::writeFailed:
        return {genericSaveMessage(fileName), error.text};
    case ProcessingError::Kind::diskFull:
        return {diskFullMessage(fileName), error.text};
    case ProcessingError::Kind::readOnlyDisk:
        return {L::failedReadOnlyDisk(fileName), error.text};
    case ProcessingError::Kind::permissionDenied:
        return {permissionMessage(fileName), error.text};
    case ProcessingError::Kind::engineMissing:
        return {L::engineMissing(), error.text.isEmpty() ? std::nullopt : std::optional(error.text)};
    case ProcessingError::Kind::destinationEqualsSource:
        return {skippedMessage(fileName), std::nullopt};
    case ProcessingError::Kind::cancelled:
        return {LanguageManager::pick(QStringLiteral("Cancelled."), QStringLiteral("Отменено.")), std::nullopt};
    case ProcessingError::Kind::engineStopped:
        if (error.code != 0) {
            const QString signal = L::engineEndedBySignal(error.code);
            return {L::engineStopped(), error.text.isEmpty() ? signal : signal + QStringLiteral("\n\n") + error.text};
        }
        return {L::engineStopped(), std::nullopt};
    case ProcessingError::Kind::engineUnresponsive:
        return {L::engineUnresponsive(error.code), std::nullopt};
    case ProcessingError::Kind::outputChanged:
        return {L::outputChangedDuringRender(), std::nullopt};
    case ProcessingError::Kind::outOfMemory:
        return {L::needsMoreMemory(), error.text.isEmpty() ? std::nullopt : std::optional<QString>(error.text)};
    case ProcessingError::Kind::sourceMissing:
        return {L::failedSourceMissing(fileName), std::nullopt};
    case ProcessingError::Kind::sourceUnreadable:
        return {L::failedSourceUnreadable(fileName), error.text};
    case ProcessingError::Kind::nameTooLong:
        return {L::failedNameTooLong(fileName), error.text};
    case ProcessingError::Kind::damagedSource:
        return {damagedMessage(fileName), error.text};
    case ProcessingError::Kind::tagsNotWritten:
        return {tagProblemMessage(fileName, static_cast<TagWriteProblem>(error.code)),
                error.text.isEmpty() ? std::nullopt : std::optional(error.text)};
    case ProcessingError::Kind::unsupportedCodec:
        return {L::failedUnsupportedCodec(fileName), error.text};
    case ProcessingError::Kind::streamNotKept:
        return {L::failedStreamNotKept(fileName), error.text};
    }
    return {damagedMessage(fileName), std::nullopt};
}
