#include "TestLanguage.h"

#include "controller/StatusText.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(AudioFileItem)

namespace {

AudioFileItem itemWith(ProcessingStatus status, std::optional<ProcessingResult> result = std::nullopt)
{
    AudioFileItem item = AudioFileItem::make(QUrl::fromLocalFile(u"/in/a.wav"_s), u"a.wav"_s, SourceAudioFormat::wav);
    item.status = std::move(status);
    item.result = std::move(result);
    return item;
}

ProcessingResult resultWith(ProcessingOutcome outcome, QList<JobWarning> warnings = {})
{
    ProcessingResult result;
    result.outcome = outcome;
    result.warnings = std::move(warnings);
    return result;
}

} // namespace

// An item keeps its error and warnings as values; these are the words it is shown with, in each language.
class TestStatusText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { installTestLanguage(m_dir); }
    void cleanup() { LanguageManager::shared().setSelection(AppLanguage::en); }

    void warnings_data()
    {
        QTest::addColumn<QList<JobWarning>>("warnings");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("russian");
        QTest::newRow("the render's notices share a line")
            << QList<JobWarning>{JobWarning::peakLimited(-14), JobWarning::coverNotKept(),
                                 JobWarning::downmixedToStereo(), JobWarning::nameShortened(u"a 2.wav"_s)}
            << u"Target -14.00 → could not reach target without exceeding the true peak ceiling. Normalized to the "
               u"highest safe level.\ncover not kept, downmixed to stereo\nName shortened to fit the file system: "
               u"a 2.wav"_s
            << u"Цель -14,00 → недостижима без превышения потолка истинного пика. Нормализовано до наибольшего "
               u"безопасного уровня.\nобложка не сохранена, сведено в стерео\nИмя сокращено под ограничение файловой "
               u"системы: a 2.wav"_s;
        QTest::newRow("notices apart, lines apart")
            << QList<JobWarning>{JobWarning::coverNotKept(), JobWarning::peakOver(-0.4, -1),
                                 JobWarning::renderedDespiteDamage({{1.0, 1.5}})}
            << u"cover not kept\nThe output’s true peak measures -0.4 dBTP, above the ceiling of -1.0 dBTP.\n"
               u"Rendered although damaged: could not decode 0:01.0–0:01.5"_s
            << u"обложка не сохранена\nИстинный пик результата — -0,4 dBTP, выше потолка -1,0 dBTP.\n"
               u"Обработан, хотя повреждён: не удалось декодировать 0:01.0–0:01.5"_s;
        QTest::newRow("a video's notices")
            << QList<JobWarning>{JobWarning::trackWrittenAs(2, u"dts"_s, u"flac"_s),
                                 JobWarning::streamsLeftOut(
                                     {{3, u"mov_text"_s, u"subtitle"_s}, {4, u"bin_data"_s, u"data"_s}})}
            << u"Track 2 (DTS) written as FLAC, Left out, as the container cannot hold them: stream 3 (mov_text "
               u"subtitle), stream 4 (bin_data data)"_s
            << u"Дорожка 2 (DTS) записана как FLAC, Не сохранены, так как контейнер не может их хранить: поток 3 "
               u"(mov_text subtitle), поток 4 (bin_data data)"_s;
        QTest::newRow("none") << QList<JobWarning>{} << QString() << QString();
    }
    void warnings()
    {
        QFETCH(QList<JobWarning>, warnings);
        QFETCH(QString, english);
        QFETCH(QString, russian);
        QCOMPARE(StatusText::warnings(warnings), english);
        LanguageManager::shared().setSelection(AppLanguage::ru);
        QCOMPARE(StatusText::warnings(warnings), russian);
    }

    void message_data()
    {
        QTest::addColumn<AudioFileItem>("item");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("russian");
        QTest::newRow("failed") << itemWith(ProcessingStatus::failed(JobError::diskFull(u"No space left"_s)))
                                << u"Could not save “a.wav”.\nThe disk is full — free up space and try again."_s
                                << u"Не удалось сохранить «a.wav».\nДиск заполнен — освободите место и повторите."_s;
        QTest::newRow("limited without a word")
            << itemWith(ProcessingStatus::warning(), resultWith(ProcessingOutcome::peakLimited)) << u"Peak limited"_s
            << u"Ограничен по пиковому уровню"_s;
        QTest::newRow("warned") << itemWith(ProcessingStatus::warning(),
                                            resultWith(ProcessingOutcome::offTarget, {JobWarning::downmixedToStereo()}))
                                << u"downmixed to stereo"_s << u"сведено в стерео"_s;
        ProcessingResult upToDate;
        upToDate.upToDate = true;
        QTest::newRow("up to date") << itemWith(ProcessingStatus::done(), upToDate) << u"Up to date"_s
                                    << u"Уже обработан"_s;
        ProcessingResult elsewhere = upToDate;
        elsewhere.renderedElsewhere = true;
        QTest::newRow("rendered elsewhere")
            << itemWith(ProcessingStatus::done(), elsewhere) << u"Being rendered by another Sonavel process"_s
            << u"Обрабатывается другим процессом Sonavel"_s;
        ProcessingResult tagged;
        tagged.tags = LoudnessTags{};
        QTest::newRow("tags written") << itemWith(ProcessingStatus::done(), tagged) << u"Tags written"_s
                                      << u"Теги записаны"_s;
        QTest::newRow("done") << itemWith(ProcessingStatus::done(), resultWith(ProcessingOutcome::success)) << QString()
                              << QString();
        QTest::newRow("ready") << itemWith(ProcessingStatus::ready()) << QString() << QString();
    }
    void message()
    {
        QFETCH(AudioFileItem, item);
        QFETCH(QString, english);
        QFETCH(QString, russian);
        QCOMPARE(StatusText::message(item), english);
        LanguageManager::shared().setSelection(AppLanguage::ru);
        QCOMPARE(StatusText::message(item), russian);
    }

    // Details belong to a failure, or to an analysis the engine could not finish while the file waits.
    void details()
    {
        AudioFileItem item = itemWith(ProcessingStatus::ready());
        item.analysisError = JobError::engineStopped(9);
        QCOMPARE(StatusText::details(item), std::optional(u"The audio engine ended on signal 9 (SIGKILL)"_s));
        LanguageManager::shared().setSelection(AppLanguage::ru);
        QCOMPARE(StatusText::details(item), std::optional(u"Аудиодвижок завершился по сигналу 9 (SIGKILL)"_s));
        item.status = ProcessingStatus::processing();
        QCOMPARE(StatusText::details(item), std::nullopt);
        item.status = ProcessingStatus::failed(JobError::endedEarly(30, 60));
        QCOMPARE(StatusText::details(item),
                 std::optional(u"Файл обрывается на 0:30 из 1:00, обещанных его заголовком"_s));
        item.status = ProcessingStatus::cancelled();
        QCOMPARE(StatusText::details(item), std::nullopt);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestStatusText)
#include "tst_status_text.moc"
