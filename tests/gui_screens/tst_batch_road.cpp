#include "AudioFixtures.h"
#include "OpenURLRecorder.h"
#include "ServiceFakes.h"
#include "TestLanguage.h"

#include "controller/BatchController.h"
#include "files/OutputFolderStore.h"
#include "platform/GuiServices.h"
#include "platform/SupportManager.h"
#include "views/main/MainWindowView.h"
#include "views/sheets/SupportView.h"
#include "window/WindowModel.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

constexpr int ffmpegTimeoutMs = 60000;

} // namespace

class TestBatchRoad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void processThreeFilesToTheReport();

private:
    template <typename T> T* find(const QString& name) const { return m_window->findChild<T*>(name); }
    void click(const QString& buttonName);

    QTemporaryDir m_dir;
    OpenURLRecorder m_opened; // the desktop opening a folder
    std::unique_ptr<MainWindowView> m_window;
};

void TestBatchRoad::initTestCase()
{
    QVERIFY(m_dir.isValid());
    installTestLanguage(m_dir);
    LanguageManager::shared().setSelection(AppLanguage::en);
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");
}

void TestBatchRoad::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestBatchRoad::click(const QString& buttonName)
{
    auto* button = find<QPushButton>(buttonName);
    QVERIFY2(button, qPrintable(buttonName));
    QVERIFY2(button->isEnabled(), qPrintable(buttonName));
    QTest::mouseClick(button, Qt::LeftButton);
}

void TestBatchRoad::processThreeFilesToTheReport()
{
    // One tone that reaches the target, one whose clicks the ceiling holds back, one that is no audio.
    const QString in = m_dir.filePath(QStringLiteral("in"));
    const QString out = m_dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(in));
    QVERIFY(AudioFixtures::makeTone(in + QStringLiteral("/quiet.wav"), 1.5, -40));
    QVERIFY(AudioFixtures::makeFromLavfi(
        in + QStringLiteral("/clicks.aiff"),
        QStringLiteral("aevalsrc=exprs=0.008*sin(2*PI*1000*t)+0.7*lt(mod(t\\,0.5)\\,1/48000):s=48000:d=1.5")));
    {
        QFile broken(in + QStringLiteral("/broken.wav"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
    }

    auto panels = std::make_shared<FakePanels>();
    for (const char* name : {"quiet.wav", "clicks.aiff", "broken.wav"}) {
        panels->files.append(QUrl::fromLocalFile(in + QLatin1Char('/') + QLatin1String(name)));
    }
    panels->destination = QUrl::fromLocalFile(out);
    panels->saveTarget = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("report.csv")));

    // The application's own services on the bundled ffmpeg, with the support window and the
    // reveal; only the panels and the stored folder are the test's.
    BatchControllerServices services = GuiServices::makeDefault();
    services.folderStore = std::make_shared<OutputFolderStore>(m_dir.filePath(QStringLiteral("store.ini")));
    WindowServices window = GuiServices::makeWindowServices();
    window.panelPresenter = panels;
    m_window = std::make_unique<MainWindowView>(services, window);
    m_window->resize(980, 720);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    BatchController* vm = m_window->controller();
    WindowModel* wm = m_window->model();

    click(QStringLiteral("chooseFolderButton"));
    QCOMPARE(vm->settings().outputFolderURL, std::optional<QUrl>(QUrl::fromLocalFile(out)));
    QVERIFY(find<QCheckBox>(QStringLiteral("revealCheckBox"))->isChecked());

    click(QStringLiteral("selectFilesButton"));
    QCOMPARE(vm->queue().size(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(!vm->isAnalyzing(), ffmpegTimeoutMs);

    click(QStringLiteral("processButton"));
    QVERIFY(find<QWidget>(QStringLiteral("processingScreen")));

    // The run ends in the support window; the window behind still shows the processing screen.
    QTRY_VERIFY_WITH_TIMEOUT(SupportManager::shared().window(), ffmpegTimeoutMs);
    QPointer<SupportView> support = SupportManager::shared().window();
    QCOMPARE(wm->screenState(), AppScreenState::processing);
    // The broken file failed at import and is not rendered; the summary still counts it.
    QTRY_COMPARE(find<QLabel>(QStringLiteral("processingCounter"))->text(), QStringLiteral("2 of 2 files"));
    QVERIFY(!find<QWidget>(QStringLiteral("completionScreen")));
    QVERIFY(m_opened.opened.isEmpty());

    QTest::mouseClick(support->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    QTRY_VERIFY(find<QWidget>(QStringLiteral("completionScreen")));
    QCOMPARE(wm->screenState(), AppScreenState::completed);
    // Revealed once, and only now that the support window has closed.
    QTRY_COMPARE(m_opened.opened, QList<QUrl>{QUrl::fromLocalFile(out)});

    auto lineText = [this](const char* name) {
        QLabel* line = find<QLabel>(QLatin1String(name));
        return line && line->isVisible() ? line->text() : QString();
    };
    // Two written; the failed one has its own line.
    QCOMPARE(lineText("filesProcessedLine"), QStringLiteral("2 files processed"));
    QCOMPARE(lineText("reachedTargetLine"), QStringLiteral("1 reached target loudness"));
    QCOMPARE(lineText("peakLimitedLine"), QStringLiteral("1 limited by true peak"));
    QCOMPARE(lineText("failedLine"), QStringLiteral("1 failed"));
    QVERIFY(find<QPushButton>(QStringLiteral("revealOutputFolderButton"))->isEnabled());

    QStringList rendered;
    for (QDirIterator it(out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString relative = QDir(out).relativeFilePath(it.next());
        // The output root's record of what was written is no leftover.
        if (!relative.startsWith(QLatin1String(".sonavel-manifest"))) {
            rendered.append(QFileInfo(relative).fileName());
        }
    }
    rendered.sort();
    QCOMPARE(rendered, (QStringList{QStringLiteral("clicks.aiff"), QStringLiteral("quiet.wav")}));

    // A failed export says why on the screen; the next attempt starts without it.
    const QUrl reportURL = *panels->saveTarget;
    panels->saveTarget = QUrl::fromLocalFile(QStringLiteral("/dev/full"));
    click(QStringLiteral("exportReportButton"));
    auto* reportError = find<QLabel>(QStringLiteral("reportErrorLine"));
    QVERIFY(reportError->isVisible());
    QVERIFY2(reportError->text().startsWith(QStringLiteral("Could not save the report: ")),
             qPrintable(reportError->text()));
    panels->saveTarget = reportURL;

    click(QStringLiteral("exportReportButton"));
    QVERIFY(!reportError->isVisible());
    // The save panel opens in the output folder.
    const QString suggested = QStringLiteral("save:") +
                              m_window->controller()->settings().outputFolderURL->toLocalFile() +
                              QStringLiteral("/Sonavel Report.csv:csv");
    QCOMPARE(panels->calls.filter(QStringLiteral("save:")), QStringList(2, suggested));
    QFile report(panels->saveTarget->toLocalFile());
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3); // the header and the two rendered files
    QVERIFY(lines.at(1).contains(QStringLiteral("quiet.wav")) || lines.at(2).contains(QStringLiteral("quiet.wav")));
    QVERIFY(lines.at(1).contains(QStringLiteral("clicks.aiff")) || lines.at(2).contains(QStringLiteral("clicks.aiff")));

    click(QStringLiteral("processNewFilesButton"));
    QTRY_VERIFY(find<QWidget>(QStringLiteral("idleScreen")));
    QVERIFY(vm->queue().isEmpty());
    QTRY_VERIFY(support.isNull());
    m_window.reset();
}

QTEST_MAIN(TestBatchRoad)
#include "tst_batch_road.moc"
