#include "AudioFixtures.h"
#include "ControllerFixture.h"

#include "controller/ErrorTranslator.h"
#include "controller/StatusText.h"
#include "engine/EngineProtocol.h"
#include "files/FileImportService.h"
#include "files/FolderScanner.h"
#include "files/OutputFolderStore.h"
#include "files/OutputManifest.h"
#include "files/OutputPathService.h"
#include "loudness/EngineRenderService.h"
#include "loudness/LoudnessAnalysisService.h"
#include "loudness/LoudnessProcessingService.h"
#include "text/L.h"
#include "text/LanguageManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// The data table of failedAnalysisIsAVisibleState carries the language in a QVariant, which needs
// the enum declared as a metatype.
Q_DECLARE_METATYPE(AppLanguage)

// The whole batch road over the real services and the real ffmpeg.
class TestControllerEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        installTestLanguage(m_dir);
    }

    void importAnalyseProcessReport()
    {
        const QString show = m_dir.filePath(u"Show"_qs);
        QVERIFY(QDir().mkpath(show + u"/Sub"_qs));
        const QStringList files{u"a.wav"_qs, u"b.aiff"_qs, u"c.caf"_qs, u"Sub/d.mp3"_qs, u"Sub/e.wav"_qs};
        const QList<double> peaks{-6, -18, -10, -12, -24};
        for (int i = 0; i < files.size(); ++i) {
            QVERIFY(AudioFixtures::makeTone(show + u'/' + files.at(i), 1.5, peaks.at(i), i == 2 ? 44100 : 48000));
        }

        auto panels = std::make_shared<FakePanels>();
        auto support = std::make_shared<FakeSupport>();
        BatchController model(realServices(enginePool(), m_dir.filePath(u"settings.ini"_qs)));
        WindowModel window(&model, WindowServices{panels, support, std::make_shared<FakeRevealer>()});

        const QString out = m_dir.filePath(u"Out"_qs);
        panels->destination = QUrl::fromLocalFile(out);
        window.chooseOutputFolder();
        QCOMPARE(model.outputWarning(), std::nullopt);

        model.importURLs({QUrl::fromLocalFile(show)});
        QCOMPARE(model.queue().size(), 5);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isAnalyzing(), 30000);
        QVERIFY(!window.hasUnanalyzedFiles());

        window.process();
        QTRY_COMPARE_WITH_TIMEOUT(support->shown, 1, 60000);
        support->close();
        QCOMPARE(window.screenState(), AppScreenState::completed);
        QCOMPARE(model.completionSummary()->totalProcessed, 5);
        QCOMPARE(model.completionSummary()->failed, 0);

        const double target = model.settings().effectiveTargetLUFS();
        for (int i = 0; i < files.size(); ++i) {
            const AudioFileItem& item = model.queue().at(i);
            QCOMPARE(item.relativePath, files.at(i));
            QVERIFY2(item.status.kind() == ProcessingStatus::Kind::done ||
                         item.status.kind() == ProcessingStatus::Kind::warning,
                     qPrintable(StatusText::message(item)));
            QVERIFY(item.result.has_value());
            const QString output = out + u'/' + files.at(i);
            QVERIFY2(QFile::exists(output), qPrintable(output));
            const auto measured = AudioFixtures::measure(output);
            QVERIFY(measured.has_value());
            QVERIFY2(std::abs(measured->integratedLUFS - *item.result->finalLUFS) <= 0.3,
                     qPrintable(QStringLiteral("%1: %2 vs %3")
                                    .arg(files.at(i))
                                    .arg(measured->integratedLUFS)
                                    .arg(*item.result->finalLUFS)));
            QVERIFY(measured->truePeakDBTP <= model.settings().truePeakCeiling + 0.3);
            if (item.result->outcome == ProcessingOutcome::success) {
                QVERIFY(std::abs(measured->integratedLUFS - target) <= 0.5);
            }
        }
        // The source's own rate is kept.
        QCOMPARE(AudioFixtures::measure(out + u"/c.caf"_qs)->sampleRate, 44100);
        QVERIFY(QDir(out).entryList({u".svpart-*"_qs}, QDir::Hidden | QDir::Files).isEmpty());

        const QString report = m_dir.filePath(u"report.csv"_qs);
        panels->saveTarget = QUrl::fromLocalFile(report);
        window.exportReport();
        QCOMPARE(model.reportError(), std::nullopt);
        QFile csv(report);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(csv.readAll()).split(u"\r\n"_qs);
        QCOMPARE(lines.size(), 7); // header, five rows, and the empty text after the last CR LF
        QVERIFY(lines.at(0).startsWith(u"Source file,"_qs));
        for (int i = 0; i < files.size(); ++i) {
            QVERIFY2(lines.at(i + 1).startsWith(QFileInfo(files.at(i)).fileName() + u','), qPrintable(lines.at(i + 1)));
        }
    }

    // Another process holding the record's lock never stalls the window: the run ends once its record is
    // written, and nothing on the window's thread waits for it.
    void heldRecordLockNeverStallsTheEnd()
    {
        const QString in = m_dir.filePath(u"Held"_qs);
        const QString out = m_dir.filePath(u"HeldOut"_qs);
        QVERIFY(QDir().mkpath(in));
        QVERIFY(QDir().mkpath(out));
        for (const QString& file : {u"a.wav"_qs, u"b.wav"_qs}) {
            QVERIFY(AudioFixtures::makeTone(in + u'/' + file, 1.0, -20));
        }
        const int held = ::open(QFile::encodeName(out + u"/.sonavel-manifest.json.lock"_qs).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(held >= 0);
        QCOMPARE(::flock(held, LOCK_EX), 0);

        auto panels = std::make_shared<FakePanels>();
        auto support = std::make_shared<FakeSupport>();
        BatchController model(realServices(enginePool(), m_dir.filePath(u"held.ini"_qs)));
        WindowModel window(&model, WindowServices{panels, support, std::make_shared<FakeRevealer>()});
        panels->destination = QUrl::fromLocalFile(out);
        window.chooseOutputFolder();
        ProcessingSettings settings = model.settings();
        settings.skipUpToDate = true;
        model.setSettings(settings);
        model.importURLs({QUrl::fromLocalFile(in)});
        QTRY_VERIFY_WITH_TIMEOUT(!model.isAnalyzing(), 30000);

        qsizetype recordedAtEnd = -1;
        connect(&model, &BatchController::processingFinished, this,
                [&] { recordedAtEnd = OutputManifest::load(out).entries().size(); });
        window.process();
        QTRY_COMPARE_WITH_TIMEOUT(support->shown, 1, 60000);
        support->close();
        ::close(held);
        QCOMPARE(model.completionSummary()->failed, 0);
        QCOMPARE(model.completionSummary()->recordProblem, std::nullopt);
        // Both outputs were in the record by the time the run said it had ended.
        QCOMPARE(recordedAtEnd, 2);
    }

    // Skipping by a record that cannot be read renders nothing and says why; the record stays as it is.
    void damagedRecordStopsASkippingRun()
    {
        const QString in = m_dir.filePath(u"Damaged"_qs);
        const QString out = m_dir.filePath(u"DamagedOut"_qs);
        QVERIFY(QDir().mkpath(in));
        QVERIFY(QDir().mkpath(out));
        QVERIFY(AudioFixtures::makeTone(in + u"/a.wav"_qs, 1.0, -20));
        QFile snapshot(out + u"/.sonavel-manifest.json"_qs);
        QVERIFY(snapshot.open(QIODevice::WriteOnly));
        snapshot.write("{\"outputs\": [");
        snapshot.close();

        auto panels = std::make_shared<FakePanels>();
        auto support = std::make_shared<FakeSupport>();
        BatchController model(realServices(enginePool(), m_dir.filePath(u"damaged.ini"_qs)));
        WindowModel window(&model, WindowServices{panels, support, std::make_shared<FakeRevealer>()});
        panels->destination = QUrl::fromLocalFile(out);
        window.chooseOutputFolder();
        ProcessingSettings settings = model.settings();
        settings.skipUpToDate = true;
        model.setSettings(settings);
        model.importURLs({QUrl::fromLocalFile(in)});
        QTRY_VERIFY_WITH_TIMEOUT(!model.isAnalyzing(), 30000);

        bool finished = false;
        connect(&model, &BatchController::processingFinished, this, [&] { finished = true; });
        window.process();
        QTRY_VERIFY_WITH_TIMEOUT(finished, 30000);
        QCOMPARE(window.screenState(), AppScreenState::idle);
        QVERIFY(model.outputWarning().has_value());
        QVERIFY2(model.outputWarning()->startsWith(u"The run record "_qs + out + u"/.sonavel-manifest.json"_qs +
                                                   u" cannot be read: "_qs),
                 qPrintable(*model.outputWarning()));
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{});
        QVERIFY(snapshot.open(QIODevice::ReadOnly));
        QCOMPARE(snapshot.readAll(), QByteArray("{\"outputs\": ["));
    }

    // An engine that crashes on one file fails that file alone; the others are measured and
    // rendered by fresh engines.
    void engineCrashFailsOnlyThatFile()
    {
        const QString in = m_dir.filePath(u"Crash"_qs);
        QVERIFY(QDir().mkpath(in));
        const QStringList files{u"a.wav"_qs, u"sonavel-crash-b.wav"_qs, u"c.wav"_qs};
        for (const QString& file : files) {
            QVERIFY(AudioFixtures::makeTone(in + u'/' + file, 1.0, -20));
        }
        auto panels = std::make_shared<FakePanels>();
        auto support = std::make_shared<FakeSupport>();
        const auto pool = enginePool({QString::fromLatin1(EngineProtocol::testRequestsFlag)});
        BatchController model(realServices(pool, m_dir.filePath(u"crash.ini"_qs)));
        WindowModel window(&model, WindowServices{panels, support, std::make_shared<FakeRevealer>()});
        panels->destination = QUrl::fromLocalFile(m_dir.filePath(u"CrashOut"_qs));
        window.chooseOutputFolder();

        const auto named = [&model](const QString& name) {
            const auto& queue = model.queue();
            return *std::find_if(queue.cbegin(), queue.cend(),
                                 [&name](const AudioFileItem& item) { return item.fileName() == name; });
        };
        model.importURLs({QUrl::fromLocalFile(in)});
        QCOMPARE(model.queue().size(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!model.isAnalyzing(), 30000);
        // The analysis failure is silent: the file stays unmeasured and ready.
        QVERIFY(named(files.at(0)).measurement && named(files.at(2)).measurement);
        QVERIFY(!named(files.at(1)).measurement);

        window.process();
        QTRY_COMPARE_WITH_TIMEOUT(support->shown, 1, 60000);
        support->close();
        QCOMPARE(model.completionSummary()->failed, 1);
        QCOMPARE(named(files.at(0)).status, ProcessingStatus::done());
        QCOMPARE(named(files.at(1)).status.kind(), ProcessingStatus::Kind::failed);
        QCOMPARE(StatusText::message(named(files.at(1))), u"The audio engine stopped unexpectedly"_qs);
        QCOMPARE(named(files.at(2)).status, ProcessingStatus::done());
        QVERIFY(pool->startedCount() >= 2);
    }

    // One job at a time sends the next file's request while the first renders: one engine serves them all (a
    // fresh one after a crash), and each file is placed, recorded and reported in queue order, also one that fails
    // before its render or takes its engine down.
    void oneJobAtATimeKeepsItsOrder_data()
    {
        QTest::addColumn<QString>("third");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("engines");
        QTest::newRow("a source gone") << u"c.wav"_qs << true << L::failedSourceMissing(u"c.wav"_qs) << 1;
        QTest::newRow("an engine crash") << u"c-sonavel-crash-.wav"_qs << false
                                         << u"The audio engine stopped unexpectedly"_qs << 2;
    }
    void oneJobAtATimeKeepsItsOrder()
    {
        QFETCH(QString, third);
        QFETCH(bool, removed);
        QFETCH(QString, message);
        QFETCH(int, engines);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString in = dir.filePath(u"in"_qs);
        const QString out = dir.filePath(u"out"_qs);
        QVERIFY(QDir().mkpath(in));
        const QStringList files{u"a.wav"_qs, u"b.wav"_qs, third, u"d.wav"_qs, u"e.wav"_qs};
        for (const QString& file : files) {
            QVERIFY(AudioFixtures::makeTone(in + u'/' + file, 1.0, -20));
        }
        const auto pool = enginePool({QString::fromLatin1(EngineProtocol::testRequestsFlag)});
        BatchController model(realServices(pool, dir.filePath(u"settings.ini"_qs)), 1);
        model.setOutputFolder(QUrl::fromLocalFile(out));
        model.importUnmeasured({QUrl::fromLocalFile(in)});
        QCOMPARE(model.queue().size(), files.size());
        if (removed) {
            QVERIFY(QFile::remove(in + u'/' + third));
        }

        QStringList finished;
        connect(&model, &BatchController::queueItemChanged, this, [&](int row) {
            const AudioFileItem& item = model.queue().at(row);
            const auto kind = item.status.kind();
            if ((kind == ProcessingStatus::Kind::done || kind == ProcessingStatus::Kind::failed) &&
                !finished.contains(item.fileName())) {
                finished.append(item.fileName());
            }
        });
        bool ended = false;
        connect(&model, &BatchController::processingFinished, this, [&] { ended = true; });
        model.process();
        QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
        QCOMPARE(finished, files);
        QCOMPARE(model.queue().at(2).status.kind(), ProcessingStatus::Kind::failed);
        QCOMPARE(StatusText::message(model.queue().at(2)), message);
        QCOMPARE(pool->startedCount(), engines);

        QStringList recorded;
        const QDir journals(out + u"/.sonavel-manifest.d"_qs);
        for (const QString& name : journals.entryList(QDir::Files)) {
            QFile journal(journals.filePath(name));
            QVERIFY(journal.open(QIODevice::ReadOnly));
            for (const QByteArray& line : journal.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    recorded.append(QJsonDocument::fromJson(line).object().value(u"output"_qs).toString());
                }
            }
        }
        QCOMPARE(recorded, (QStringList{u"a.wav"_qs, u"b.wav"_qs, u"d.wav"_qs, u"e.wav"_qs}));
    }

    void changedSourceIsMeasuredAgain()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = dir.filePath(u"take.wav"_qs);
        QVERIFY(AudioFixtures::makeTone(source, 1.5, -32));
        Road road(dir.filePath(u"Out"_qs), m_dir.filePath(u"settings.ini"_qs));
        road.model->importURLs({QUrl::fromLocalFile(source)});
        QTRY_VERIFY_WITH_TIMEOUT(!road.model->isAnalyzing(), 30000);
        QVERIFY(road.model->queue().first().measuredStamp.has_value());

        // Replaced by a take 12 dB louder between the analysis and the render.
        QVERIFY(QFile::remove(source));
        QVERIFY(AudioFixtures::makeTone(source, 1.5, -20));
        road.window->process();
        QTRY_COMPARE_WITH_TIMEOUT(road.support->shown, 1, 60000);
        const auto measured = AudioFixtures::measure(dir.filePath(u"Out/take.wav"_qs));
        QVERIFY(measured);
        const double target = road.model->settings().effectiveTargetLUFS();
        QVERIFY2(std::abs(measured->integratedLUFS - target) <= 0.5,
                 qPrintable(QString::number(measured->integratedLUFS)));
        QVERIFY(std::abs(*road.model->queue().first().result->originalLUFS - (-23.0)) <= 0.5);
    }

    void ownOutputsAndUnusableNamesAreNotImported()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString show = dir.filePath(u"Show"_qs);
        QVERIFY(QDir().mkpath(show));
        QVERIFY(AudioFixtures::makeTone(show + u"/a.wav"_qs, 1, -20));
        // A name in Latin-1 bytes, which no UTF-8 path can reach.
        const QByteArray latin1 = QFile::encodeName(show) + "/Caf\xe9.wav";
        const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        Road road(show + u"/Out"_qs, m_dir.filePath(u"settings.ini"_qs));
        road.model->importURLs({QUrl::fromLocalFile(show)});
        QCOMPARE(road.model->outputWarning(), L::warnInsideSource());
        QCOMPARE(road.model->queue().size(), 1);
        QCOMPARE(road.model->importNotice(),
                 QStringLiteral("1 added \u00B7 1 skipped, name or path not usable: Caf\\xE9.wav"));
        QTRY_VERIFY_WITH_TIMEOUT(!road.model->isAnalyzing(), 30000);
        road.window->process();
        QTRY_COMPARE_WITH_TIMEOUT(road.support->shown, 1, 60000);
        road.support->close();
        QVERIFY(QFile::exists(show + u"/Out/a.wav"_qs));

        // The next run over the same folder finds one file again, not its output as well.
        road.window->startNewBatch();
        road.model->importURLs({QUrl::fromLocalFile(show)});
        QCOMPARE(road.model->queue().size(), 1);
        QCOMPARE(road.model->queue().first().relativePath, u"a.wav"_qs);
        // QDir cannot remove a name it cannot decode.
        ::unlink(latin1.constData());
    }

    // A file the engine cannot measure fails at import with its real reason, in words, and the batch renders
    // only the rest.
    void failedAnalysisIsAVisibleState_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("damaged") << u"damaged"_qs << AppLanguage::en;
        QTest::newRow("damaged, ru") << u"damaged"_qs << AppLanguage::ru;
        QTest::newRow("no audio stream") << u"video"_qs << AppLanguage::en;
        QTest::newRow("not permitted") << u"private"_qs << AppLanguage::en;
    }
    void failedAnalysisIsAVisibleState()
    {
        QFETCH(QString, kind);
        QFETCH(AppLanguage, language);
        if (kind == u"private"_qs && ::geteuid() == 0) {
            QSKIP("root reads every file");
        }
        LanguageManager::shared().setSelection(language);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString good = dir.filePath(u"good.wav"_qs);
        QVERIFY(AudioFixtures::makeTone(good, 1, -20));
        QString bad = dir.filePath(u"bad.wav"_qs);
        QString expected;
        if (kind == u"damaged"_qs) {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not audio at all\n");
            expected = ErrorTranslator::translate(JobError::damagedSource({}), u"bad.wav"_qs).message;
        } else if (kind == u"video"_qs) {
            bad = dir.filePath(u"bad.mp4"_qs);
            QVERIFY(AudioFixtures::makeFromLavfi(bad, u"color=c=blue:s=32x32:d=1"_qs, {u"-c:v"_qs, u"mpeg4"_qs}));
            expected = L::failedUnsupportedCodec(u"bad.mp4"_qs);
        } else {
            QVERIFY(AudioFixtures::makeTone(bad, 1, -20));
            QVERIFY(QFile::setPermissions(bad, QFileDevice::WriteOwner));
            expected = L::failedSourceUnreadable(u"bad.wav"_qs);
        }
        Road road(dir.filePath(u"Out"_qs), m_dir.filePath(u"settings.ini"_qs));
        road.model->importURLs({QUrl::fromLocalFile(good), QUrl::fromLocalFile(bad)});
        QCOMPARE(road.model->queue().size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!road.model->isAnalyzing(), 30000);
        const AudioFileItem& failed = road.model->queue().at(1);
        QCOMPARE(failed.status.kind(), ProcessingStatus::Kind::failed);
        QCOMPARE(StatusText::message(failed), expected);
        QCOMPARE(StatusText::analysisError(failed), std::optional(expected));
        // The engine's own words, never its error kinds.
        const QString details = StatusText::details(failed).value_or(QString());
        for (const QString& raw : {u"openFailed"_qs, u"unreadable("_qs, u"noAudioStream"_qs, u"decodeFailed"_qs}) {
            QVERIFY2(!details.contains(raw), qPrintable(details));
        }
        QCOMPARE(road.window->effectiveTargetIDs(), QList<QUuid>{road.model->queue().at(0).id});
        QCOMPARE(road.window->processButtonTitle(), L::processFiles(1));

        road.window->process();
        QTRY_COMPARE_WITH_TIMEOUT(road.support->shown, 1, 60000);
        road.support->close();
        QCOMPARE(road.model->completionSummary()->failed, 1);
        QCOMPARE(road.model->completionSummary()->totalProcessed, 2);
        QCOMPARE(StatusText::message(road.model->queue().at(1)), expected);
        QCOMPARE(QDir(dir.filePath(u"Out"_qs)).entryList(QDir::Files), QStringList{u"good.wav"_qs});
        LanguageManager::shared().setSelection(AppLanguage::en);
    }

    // Processing an album before its analysis has finished measures the rest first: every track
    // then takes one gain and the album sits at the target (independent per-track readings).
    void albumStartedBeforeItsAnalysisEnds()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString album = dir.filePath(u"Album"_qs);
        QVERIFY(QDir().mkpath(album));
        const QStringList tracks{u"one.wav"_qs, u"two.wav"_qs, u"three.wav"_qs};
        const QList<double> peaks{-27, -17, -22};
        for (int i = 0; i < tracks.size(); ++i) {
            QVERIFY(AudioFixtures::makeTone(album + u'/' + tracks.at(i), 1.5, peaks.at(i)));
        }
        Road road(dir.filePath(u"Out"_qs), m_dir.filePath(u"settings.ini"_qs));
        ProcessingSettings settings = road.model->settings();
        settings.albumMode = AlbumMode::perFolder;
        settings.customTargetLUFS = -16;
        settings.selectedPreset = *LoudnessPreset::withId(u"custom"_qs);
        road.model->setSettings(settings);
        road.model->importURLs({QUrl::fromLocalFile(album)});
        road.window->process();
        QTRY_COMPARE_WITH_TIMEOUT(road.support->shown, 1, 60000);

        double energy = 0;
        std::optional<double> firstGain;
        for (int i = 0; i < tracks.size(); ++i) {
            const AudioFileItem& item = road.model->queue().at(i);
            QVERIFY2(item.result && item.result->albumGain, qPrintable(StatusText::message(item)));
            QCOMPARE(item.result->appliedGain, item.result->albumGain);
            const auto source = AudioFixtures::measure(album + u'/' + tracks.at(i));
            const auto output = AudioFixtures::measure(dir.filePath(u"Out/"_qs + tracks.at(i)));
            QVERIFY(source && output);
            const double moved = output->integratedLUFS - source->integratedLUFS;
            firstGain = firstGain.value_or(moved);
            // ffmpeg prints one decimal: the same shift may read 0.1 apart.
            QVERIFY2(std::abs(moved - *firstGain) < 0.11, qPrintable(QString::number(moved)));
            energy += std::pow(10.0, output->integratedLUFS / 10.0);
        }
        // Equal lengths, every block above the relative gate: the album's loudness is the mean energy.
        const double albumLoudness = 10.0 * std::log10(energy / tracks.size());
        QVERIFY2(std::abs(albumLoudness - -16.0) < 0.2, qPrintable(QString::number(albumLoudness)));
    }

private:
    // Each call makes a separate pool, so a crash or an engine count in one test does not reach
    // another. The path of the engine comes from a macro that has to expand to a string literal.
    static std::shared_ptr<EnginePool> enginePool(const QStringList& arguments = {})
    {
        EnginePool::Options engines;
        engines.enginePath = QStringLiteral(SONAVEL_TEST_ENGINE);
        engines.arguments = arguments;
        return std::make_shared<EnginePool>(engines);
    }

    // The real services on `pool`, with the test's settings file.
    static BatchControllerServices realServices(const std::shared_ptr<EnginePool>& pool, const QString& settingsFile)
    {
        BatchControllerServices services;
        services.importService = std::make_shared<FileImportService>(std::make_shared<FolderScanner>());
        services.outputPathService = std::make_shared<OutputPathService>();
        services.folderStore = std::make_shared<OutputFolderStore>(settingsFile);
        const auto analysis = std::make_shared<LoudnessAnalysisService>(pool);
        services.analysisService = analysis;
        services.processingService =
            std::make_shared<LoudnessProcessingService>(std::make_shared<EngineRenderService>(pool), analysis, true);
        services.csvReportService = std::make_shared<CSVReportService>();
        return services;
    }

    // The real services on a fresh engine pool, the output folder chosen.
    struct Road {
        std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
        std::shared_ptr<FakeSupport> support = std::make_shared<FakeSupport>();
        std::unique_ptr<BatchController> model;
        std::unique_ptr<WindowModel> window;

        Road(const QString& outputFolder, const QString& settingsFile)
        {
            model = std::make_unique<BatchController>(realServices(enginePool(), settingsFile));
            window = std::make_unique<WindowModel>(model.get(),
                                                   WindowServices{panels, support, std::make_shared<FakeRevealer>()});
            model->setOutputFolder(QUrl::fromLocalFile(outputFolder));
        }
    };

    // Shared by the whole class and removed with it. Tests that put audio here use their own
    // subfolders, so leftovers of one do not turn up in another's import.
    QTemporaryDir m_dir;
};

// No GUI application is needed, as the windows are fakes; the core event loop is enough for
// signals and waits. The moc include below is required because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(TestControllerEndToEnd)
#include "tst_controller_end_to_end.moc"
