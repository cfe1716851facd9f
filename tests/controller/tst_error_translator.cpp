#include "controller/ErrorTranslator.h"
#include "text/LanguageManager.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(ProcessingError)

namespace {

enum class Message {
    damaged,
    diskFull,
    permission,
    genericSave,
    skipped,
    cancelled,
    sourceMissing,
    sourceUnreadable,
    readOnly,
    engineStopped,
    nameTooLong,
    unsupportedCodec,
};

QString english(Message message, const QString& name)
{
    switch (message) {
    case Message::damaged:
        return u"Could not process “" + name + u"”.\nThe file may be damaged or use an unsupported codec.";
    case Message::diskFull:
        return u"Could not save “" + name + u"”.\nThe disk is full — free up space and try again.";
    case Message::permission:
        return u"Could not write “" + name + u"”.\nSonavel doesn’t have permission for that folder.";
    case Message::genericSave:
        return u"Could not save “" + name + u"”.\nCheck that the output folder is writable and has enough free space.";
    case Message::skipped:
        return u"Skipped “" + name +
               u"” to avoid overwriting the original file.\nChoose an output folder outside the source.";
    case Message::cancelled:
        return QStringLiteral("Cancelled.");
    case Message::engineStopped:
        return QStringLiteral("The audio engine stopped unexpectedly");
    case Message::sourceMissing:
        return u"Could not process “" + name + u"”.\nThe file is no longer there — it was moved, renamed or deleted.";
    case Message::sourceUnreadable:
        return u"Could not read “" + name + u"”.\nSonavel doesn’t have permission to read it.";
    case Message::readOnly:
        return u"Could not save “" + name + u"”.\nThe disk is read-only — choose an output folder on another disk.";
    case Message::nameTooLong:
        return u"Could not save “" + name + u"”.\nThe file name is too long for the disk — shorten it or the prefix.";
    case Message::unsupportedCodec:
        return u"Could not read “" + name + u"”.\nIts audio is in a format Sonavel cannot decode.";
    }
    return {};
}

QString russian(Message message, const QString& name)
{
    switch (message) {
    case Message::damaged:
        return u"Не удалось обработать «" + name +
               u"».\nФайл может быть повреждён или использовать неподдерживаемый кодек.";
    case Message::diskFull:
        return u"Не удалось сохранить «" + name + u"».\nДиск заполнен — освободите место и повторите.";
    case Message::permission:
        return u"Не удалось записать «" + name + u"».\nУ Sonavel нет прав на эту папку.";
    case Message::genericSave:
        return u"Не удалось сохранить «" + name +
               u"».\nПроверьте, что папка вывода доступна для записи и на диске есть место.";
    case Message::skipped:
        return u"Файл «" + name + u"» пропущен, чтобы не перезаписать оригинал.\nВыберите папку вывода вне источника.";
    case Message::cancelled:
        return QStringLiteral("Отменено.");
    case Message::engineStopped:
        return QStringLiteral("Аудиодвижок неожиданно остановился");
    case Message::sourceMissing:
        return u"Не удалось обработать «" + name +
               u"».\nФайла больше нет — его переместили, переименовали или удалили.";
    case Message::sourceUnreadable:
        return u"Не удалось прочитать «" + name + u"».\nУ Sonavel нет прав на чтение этого файла.";
    case Message::readOnly:
        return u"Не удалось сохранить «" + name +
               u"».\nДиск доступен только для чтения — выберите папку вывода на другом диске.";
    case Message::nameTooLong:
        return u"Не удалось сохранить «" + name +
               u"».\nИмя файла слишком длинное для диска — сократите его или префикс.";
    case Message::unsupportedCodec:
        return u"Не удалось прочитать «" + name +
               u"».\nЗвук в этом файле записан в формате, который Sonavel не может декодировать.";
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Message)

class TestErrorTranslator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void translate_data();
    void translate();

private:
    // Russian through the system rule, English by explicit choice.
    void useLanguage(bool russian)
    {
        LanguageManager::installShared(std::make_unique<LanguageManager>(
            m_dir.filePath(QStringLiteral("settings.ini")),
            QStringList{russian ? QStringLiteral("ru-RU") : QStringLiteral("en-US")}));
        LanguageManager::shared().setSelection(russian ? AppLanguage::system : AppLanguage::en);
    }

    QTemporaryDir m_dir;
};

void TestErrorTranslator::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

void TestErrorTranslator::translate_data()
{
    QTest::addColumn<ProcessingError>("error");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<Message>("message");
    QTest::addColumn<QVariant>("details");

    const QString take = QStringLiteral("take.wav");
    const QVariant none;

    QTest::newRow("analysis, any reason is damaged")
        << ProcessingError::analysisFailed(QStringLiteral("Invalid data found when processing input")) << take
        << Message::damaged << QVariant(QStringLiteral("Invalid data found when processing input"));
    QTest::newRow("analysis, a disk-full reason is still damaged")
        << ProcessingError::analysisFailed(QStringLiteral("No space left on device")) << take << Message::damaged
        << QVariant(QStringLiteral("No space left on device"));

    QTest::newRow("ffmpeg, no space left")
        << ProcessingError::ffmpegFailed(1, QStringLiteral("out.wav: No space left on device")) << take
        << Message::diskFull << QVariant(QStringLiteral("ffmpeg exit code 1\n\nout.wav: No space left on device"));
    QTest::newRow("ffmpeg, upper-case NO SPACE LEFT")
        << ProcessingError::ffmpegFailed(1, QStringLiteral("NO SPACE LEFT")) << take << Message::diskFull
        << QVariant(QStringLiteral("ffmpeg exit code 1\n\nNO SPACE LEFT"));
    QTest::newRow("ffmpeg, permission denied")
        << ProcessingError::ffmpegFailed(1, QStringLiteral("/out/take.wav: Permission denied")) << take
        << Message::permission << QVariant(QStringLiteral("ffmpeg exit code 1\n\n/out/take.wav: Permission denied"));
    QTest::newRow("ffmpeg, space wins over permission")
        << ProcessingError::ffmpegFailed(2, QStringLiteral("Permission denied\nNo space left on device")) << take
        << Message::diskFull
        << QVariant(QStringLiteral("ffmpeg exit code 2\n\nPermission denied\nNo space left on device"));
    QTest::newRow("ffmpeg, operation not permitted is damaged")
        << ProcessingError::ffmpegFailed(1, QStringLiteral("Operation not permitted")) << take << Message::damaged
        << QVariant(QStringLiteral("ffmpeg exit code 1\n\nOperation not permitted"));
    QTest::newRow("ffmpeg, no space without left is damaged")
        << ProcessingError::ffmpegFailed(1, QStringLiteral("No space")) << take << Message::damaged
        << QVariant(QStringLiteral("ffmpeg exit code 1\n\nNo space"));
    QTest::newRow("ffmpeg, access denied is damaged")
        << ProcessingError::ffmpegFailed(1, QStringLiteral("Access denied")) << take << Message::damaged
        << QVariant(QStringLiteral("ffmpeg exit code 1\n\nAccess denied"));
    QTest::newRow("ffmpeg, empty output, negative code")
        << ProcessingError::ffmpegFailed(-11, QString()) << take << Message::damaged
        << QVariant(QStringLiteral("ffmpeg exit code -11\n\n"));

    QTest::newRow("write, no space") << ProcessingError::writeFailed(QStringLiteral("No space")) << take
                                     << Message::diskFull << QVariant(QStringLiteral("No space"));
    QTest::newRow("write, not enough space")
        << ProcessingError::writeFailed(QStringLiteral("There is NOT ENOUGH SPACE on the disk.")) << take
        << Message::diskFull << QVariant(QStringLiteral("There is NOT ENOUGH SPACE on the disk."));
    QTest::newRow("write, doesn’t have enough space is generic")
        << ProcessingError::writeFailed(QStringLiteral("The volume doesn’t have enough space")) << take
        << Message::genericSave << QVariant(QStringLiteral("The volume doesn’t have enough space"));
    QTest::newRow("write, permission") << ProcessingError::writeFailed(
                                              QStringLiteral("You don’t have permission to save the file"))
                                       << take << Message::permission
                                       << QVariant(QStringLiteral("You don’t have permission to save the file"));
    QTest::newRow("write, access denied") << ProcessingError::writeFailed(QStringLiteral("Access denied")) << take
                                          << Message::permission << QVariant(QStringLiteral("Access denied"));
    QTest::newRow("write, space wins over permission")
        << ProcessingError::writeFailed(QStringLiteral("Permission denied: no space")) << take << Message::diskFull
        << QVariant(QStringLiteral("Permission denied: no space"));
    QTest::newRow("write, read-only file system")
        << ProcessingError::writeFailed(QStringLiteral("Read-only file system")) << take << Message::readOnly
        << QVariant(QStringLiteral("Read-only file system"));
    QTest::newRow("ffmpeg, read-only file system")
        << ProcessingError::ffmpegFailed(1, QStringLiteral("out.wav: Read-only file system")) << take
        << Message::readOnly << QVariant(QStringLiteral("ffmpeg exit code 1\n\nout.wav: Read-only file system"));
    QTest::newRow("source missing") << ProcessingError::sourceMissing() << take << Message::sourceMissing << none;
    QTest::newRow("source unreadable") << ProcessingError::sourceUnreadable(QStringLiteral("Permission denied")) << take
                                       << Message::sourceUnreadable << QVariant(QStringLiteral("Permission denied"));
    QTest::newRow("ffmpeg killed") << ProcessingError::engineStopped(9, QStringLiteral("partial")) << take
                                   << Message::engineStopped
                                   << QVariant(QStringLiteral("ffmpeg ended by signal 9\n\npartial"));
    QTest::newRow("render found a damaged source")
        << ProcessingError::damagedSource(QStringLiteral("Decoding x.wav: Invalid data found when processing input"))
        << take << Message::damaged
        << QVariant(QStringLiteral("Decoding x.wav: Invalid data found when processing input"));
    QTest::newRow("damaged source whose words speak of space")
        << ProcessingError::damagedSource(QStringLiteral("No space left")) << take << Message::damaged
        << QVariant(QStringLiteral("No space left"));
    QTest::newRow("name too long") << ProcessingError::nameTooLong(QStringLiteral("x.wav")) << take
                                   << Message::nameTooLong << QVariant(QStringLiteral("x.wav"));
    QTest::newRow("write, empty reason is generic with empty details")
        << ProcessingError::writeFailed(QString()) << take << Message::genericSave << QVariant(QString());

    // What the engine could not measure, by the kind of error it gave; the details keep its words alone.
    const auto measured = [](const QString& kind, const QString& words) {
        return ProcessingError::fromAnalysis(LoudnessAnalysisError::unreadable(kind, words));
    };
    QTest::newRow("analysis, not permitted") << measured(u"permissionDenied"_s, u"Permission denied"_s) << take
                                             << Message::sourceUnreadable << QVariant(u"Permission denied"_s);
    QTest::newRow("analysis, gone") << measured(u"sourceMissing"_s, u"No such file or directory"_s) << take
                                    << Message::sourceMissing << none;
    QTest::newRow("analysis, damaged") << measured(u"openFailed"_s, u"Invalid data found when processing input"_s)
                                       << take << Message::damaged
                                       << QVariant(u"Invalid data found when processing input"_s);
    QTest::newRow("analysis, no decoder") << measured(u"decoderFailed"_s, u"Decoder not found"_s) << take
                                          << Message::unsupportedCodec << QVariant(u"Decoder not found"_s);
    QTest::newRow("analysis, no audio") << measured(u"noAudioStream"_s, u"Stream not found"_s) << take
                                        << Message::unsupportedCodec << QVariant(u"Stream not found"_s);

    QTest::newRow("destination equals source")
        << ProcessingError::destinationEqualsSource() << take << Message::skipped << none;
    QTest::newRow("cancelled") << ProcessingError::cancelled() << take << Message::cancelled << none;
    QTest::newRow("engine stopped") << ProcessingError::engineStopped() << take << Message::engineStopped << none;

    QTest::newRow("empty name gives empty quotes") << ProcessingError::analysisFailed(QStringLiteral("x")) << QString()
                                                   << Message::damaged << QVariant(QStringLiteral("x"));
    QTest::newRow("name inserted unchanged") << ProcessingError::destinationEqualsSource()
                                             << QStringLiteral("Запись «1» \"a\\b\".AIFF") << Message::skipped << none;
}

void TestErrorTranslator::translate()
{
    QFETCH(ProcessingError, error);
    QFETCH(QString, fileName);
    QFETCH(Message, message);
    QFETCH(QVariant, details);

    const std::optional<QString> expectedDetails =
        details.isValid() ? std::optional<QString>(details.toString()) : std::nullopt;

    useLanguage(false);
    const FriendlyError inEnglish = ErrorTranslator::translate(error, fileName);
    QCOMPARE(inEnglish.message, english(message, fileName));
    QCOMPARE(inEnglish.details, expectedDetails);

    useLanguage(true);
    const FriendlyError inRussian = ErrorTranslator::translate(error, fileName);
    QCOMPARE(inRussian.message, russian(message, fileName));
    QCOMPARE(inRussian.details, expectedDetails);
}

QTEST_GUILESS_MAIN(TestErrorTranslator)
#include "tst_error_translator.moc"
