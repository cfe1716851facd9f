#include "controller/ErrorTranslator.h"
#include "loudness/EngineRenderService.h"
#include "loudness/LoudnessAnalysisService.h"
#include "text/LanguageManager.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <clocale>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(JobError)

using namespace Qt::StringLiterals;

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
    engineMissing,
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
    case Message::engineMissing:
        return u"The audio engine is missing or could not start — reinstall Sonavel."_s;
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
    case Message::engineMissing:
        return u"Аудиодвижок не найден или не запускается — переустановите Sonavel."_s;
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
    void ownTexts_data();
    void ownTexts();
    void systemWordsFollowTheLocale_data();
    void systemWordsFollowTheLocale();

private:
    // The C library's locale, made from its sources into the temporary folder when the system lacks it.
    bool useSystemLocale(const QByteArray& name)
    {
        if (std::setlocale(LC_ALL, name.constData())) {
            return true;
        }
        const QString folder = m_dir.filePath(QStringLiteral("locales"));
        const QByteArray base = name.left(name.indexOf('.'));
        if (!QDir().mkpath(folder) ||
            QProcess::execute(QStringLiteral("localedef"),
                              {QStringLiteral("-i"), QString::fromLatin1(base), QStringLiteral("-f"),
                               QStringLiteral("UTF-8"), folder + u'/' + QString::fromLatin1(name)}) != 0) {
            return false;
        }
        qputenv("LOCPATH", QFile::encodeName(folder));
        return std::setlocale(LC_ALL, name.constData()) != nullptr;
    }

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
    QTest::addColumn<JobError>("error");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<Message>("message");
    QTest::addColumn<QVariant>("details");

    const QString take = QStringLiteral("take.wav");
    const QVariant none;

    QTest::newRow("analysis, any reason is damaged")
        << JobError::analysisFailed(QStringLiteral("Invalid data found when processing input")) << take
        << Message::damaged << QVariant(QStringLiteral("Invalid data found when processing input"));
    QTest::newRow("analysis, a disk-full reason is still damaged")
        << JobError::analysisFailed(QStringLiteral("No space left on device")) << take << Message::damaged
        << QVariant(QStringLiteral("No space left on device"));

    QTest::newRow("write, any reason is generic")
        << JobError::writeFailed(QStringLiteral("No space left on device")) << take << Message::genericSave
        << QVariant(QStringLiteral("No space left on device"));
    QTest::newRow("disk full") << JobError::diskFull(QStringLiteral("x")) << take << Message::diskFull
                               << QVariant(QStringLiteral("x"));
    QTest::newRow("read-only disk") << JobError::readOnlyDisk(QStringLiteral("x")) << take << Message::readOnly
                                    << QVariant(QStringLiteral("x"));
    QTest::newRow("permission denied") << JobError::permissionDenied(QStringLiteral("x")) << take << Message::permission
                                       << QVariant(QStringLiteral("x"));
    QTest::newRow("engine missing") << JobError::engineMissing() << take << Message::engineMissing << none;
    QTest::newRow("engine not startable") << JobError::engineMissing(QStringLiteral("execve: denied")) << take
                                          << Message::engineMissing << QVariant(QStringLiteral("execve: denied"));
    QTest::newRow("source missing") << JobError::sourceMissing() << take << Message::sourceMissing << none;
    QTest::newRow("source unreadable") << JobError::sourceUnreadable(QStringLiteral("Permission denied")) << take
                                       << Message::sourceUnreadable << QVariant(QStringLiteral("Permission denied"));
    QTest::newRow("render found a damaged source")
        << JobError::damagedSource(QStringLiteral("Decoding x.wav: Invalid data found when processing input")) << take
        << Message::damaged << QVariant(QStringLiteral("Decoding x.wav: Invalid data found when processing input"));
    QTest::newRow("damaged source whose words speak of space")
        << JobError::damagedSource(QStringLiteral("No space left")) << take << Message::damaged
        << QVariant(QStringLiteral("No space left"));
    QTest::newRow("name too long") << JobError::nameTooLong(QStringLiteral("x.wav")) << take << Message::nameTooLong
                                   << QVariant(QStringLiteral("x.wav"));
    QTest::newRow("write, empty reason is generic with empty details")
        << JobError::writeFailed(QString()) << take << Message::genericSave << QVariant(QString());

    // What the engine could not measure, by the kind of error it gave; the details keep its words alone.
    const auto measured = [](const QString& kind, const QString& words) {
        return LoudnessAnalysisService::failureFor(EngineFailure{EngineFailure::Kind::fileFailed, kind, words});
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
        << JobError::destinationEqualsSource() << take << Message::skipped << none;
    QTest::newRow("cancelled") << JobError::cancelled() << take << Message::cancelled << none;
    QTest::newRow("engine stopped") << JobError::engineStopped() << take << Message::engineStopped << none;

    QTest::newRow("empty name gives empty quotes") << JobError::analysisFailed(QStringLiteral("x")) << QString()
                                                   << Message::damaged << QVariant(QStringLiteral("x"));
    QTest::newRow("name inserted unchanged") << JobError::destinationEqualsSource()
                                             << QStringLiteral("Запись «1» \"a\\b\".AIFF") << Message::skipped << none;
}

void TestErrorTranslator::translate()
{
    QFETCH(JobError, error);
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

// Failures whose message or detail is Sonavel's own text, in each language.
void TestErrorTranslator::ownTexts_data()
{
    QTest::addColumn<JobError>("error");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("russian");
    QTest::addColumn<QString>("englishDetails");
    QTest::addColumn<QString>("russianDetails");
    QTest::newRow("engine crashed") << JobError::engineStopped(11) << u"The audio engine stopped unexpectedly"_s
                                    << u"Аудиодвижок неожиданно остановился"_s
                                    << u"The audio engine ended on signal 11 (SIGSEGV)"_s
                                    << u"Аудиодвижок завершился по сигналу 11 (SIGSEGV)"_s;
    QTest::newRow("engine silent") << JobError::engineUnresponsive(30)
                                   << u"The audio engine did not respond for 30 s and was stopped"_s
                                   << u"Аудиодвижок не отвечал 30 с и был остановлен"_s << QString() << QString();
    QTest::newRow("output swapped") << JobError::outputChanged()
                                    << u"The output was changed by another program during the render"_s
                                    << u"Выходной файл был изменён другой программой во время обработки"_s << QString()
                                    << QString();
    QTest::newRow("memory limit") << JobError::outOfMemory(u"out of memory"_s)
                                  << u"The file needs more memory than Sonavel allows"_s
                                  << u"Файлу нужно больше памяти, чем позволяет Sonavel"_s << u"out of memory"_s
                                  << u"out of memory"_s;
    // The payload is put in words when shown, so the details follow the language too.
    const QString damagedEnglish =
        u"Could not process “x.wav”.\nThe file may be damaged or use an unsupported codec."_s;
    const QString damagedRussian =
        u"Не удалось обработать «x.wav».\nФайл может быть повреждён или использовать неподдерживаемый кодек."_s;
    QTest::newRow("undecodable stretches")
        << JobError::undecodableStretches({{1.0, 1.5}, {62.25, 62.25}}) << damagedEnglish << damagedRussian
        << u"The file is damaged: could not decode 0:01.0–0:01.5, 1:02.3"_s
        << u"Файл повреждён: не удалось декодировать 0:01.0–0:01.5, 1:02.3"_s;
    QTest::newRow("source cut short") << JobError::endedEarly(30, 60) << damagedEnglish << damagedRussian
                                      << u"The file ends at 0:30 of the 1:00 its header promises"_s
                                      << u"Файл обрывается на 0:30 из 1:00, обещанных его заголовком"_s;
    QTest::newRow("not audio") << JobError::notAudio(u"Invalid data"_s) << damagedEnglish << damagedRussian
                               << u"This is not a supported audio file\nInvalid data"_s
                               << u"Это не поддерживаемый аудиофайл\nInvalid data"_s;
    // A video written track by track names the track that failed and what is already in place.
    JobError second = JobError::damagedSource(u"x"_s);
    second.track = 2;
    second.writtenOutputs = {u"x.flac"_s};
    QTest::newRow("a later track")
        << second
        << damagedEnglish + u"\nAudio track 2 could not be written.\nAlready written for the tracks before "
                            u"it, and kept: x.flac."_s
        << damagedRussian + u"\nНе удалось записать аудиодорожку 2.\nУже записано для дорожек до неё и сохранено: "
                            u"x.flac."_s
        << u"x"_s << u"x"_s;
    JobError first = JobError::diskFull(u"No space"_s);
    first.track = 1;
    QTest::newRow("the first track")
        << first
        << u"Could not save “x.wav”.\nThe disk is full — free up space and try again.\nAudio track 1 could not be "
           u"written."_s
        << u"Не удалось сохранить «x.wav».\nДиск заполнен — освободите место и повторите.\nНе удалось записать "
           u"аудиодорожку 1."_s
        << u"No space"_s << u"No space"_s;
}

void TestErrorTranslator::ownTexts()
{
    QFETCH(JobError, error);
    QFETCH(QString, english);
    QFETCH(QString, russian);
    QFETCH(QString, englishDetails);
    QFETCH(QString, russianDetails);
    const auto expected = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional(text); };
    useLanguage(false);
    const FriendlyError inEnglish = ErrorTranslator::translate(error, u"x.wav"_s);
    QCOMPARE(inEnglish.message, english);
    QCOMPARE(inEnglish.details, expected(englishDetails));
    useLanguage(true);
    const FriendlyError inRussian = ErrorTranslator::translate(error, u"x.wav"_s);
    QCOMPARE(inRussian.message, russian);
    QCOMPARE(inRussian.details, expected(russianDetails));
}

// The system's descriptions change with the locale; the message comes from the kind alone, in either language.
void TestErrorTranslator::systemWordsFollowTheLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("engineKind");
    QTest::addColumn<Message>("message");
    for (const QByteArray& locale : {QByteArray("C.UTF-8"), QByteArray("ru_RU.UTF-8")}) {
        QTest::addRow("%s, read-only disk", locale.constData())
            << locale << int(EROFS) << QStringLiteral("readOnlyDisk") << Message::readOnly;
        QTest::addRow("%s, disk full", locale.constData())
            << locale << int(ENOSPC) << QStringLiteral("diskFull") << Message::diskFull;
        QTest::addRow("%s, permission", locale.constData())
            << locale << int(EACCES) << QStringLiteral("permissionDenied") << Message::permission;
        QTest::addRow("%s, other", locale.constData())
            << locale << int(EIO) << QStringLiteral("other") << Message::genericSave;
    }
}

void TestErrorTranslator::systemWordsFollowTheLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(int, code);
    QFETCH(QString, engineKind);
    QFETCH(Message, message);

    const QByteArray previous = std::setlocale(LC_ALL, nullptr);
    const QString inC = qt_error_string(code);
    const auto restore = qScopeGuard([&] { std::setlocale(LC_ALL, previous.constData()); });
    if (!useSystemLocale(locale)) {
        QSKIP("the locale cannot be had here");
    }
    const QString words = qt_error_string(code);
    // Qt keeps its own English words for a few codes; the read-only disk's come from the system.
    if (locale.startsWith("ru") && code == EROFS) {
        QVERIFY2(words != inC, qPrintable(words));
    }
    const QString name = QStringLiteral("take.wav");
    // Both ways a write fails: the engine's classified error, and an errno at placement.
    const JobError fromEngine = EngineRenderService::failureFor(
        EngineFailure{EngineFailure::Kind::fileFailed, engineKind, u"Writing out.wav: "_s + words});
    const JobError fromPlacement = JobError::fromErrno(code, words);
    for (const JobError& error : {fromEngine, fromPlacement}) {
        useLanguage(false);
        QCOMPARE(ErrorTranslator::translate(error, name).message, english(message, name));
        useLanguage(true);
        QCOMPARE(ErrorTranslator::translate(error, name).message, russian(message, name));
    }
}

QTEST_GUILESS_MAIN(TestErrorTranslator)
#include "tst_error_translator.moc"
