#include "TestLanguage.h"

#include "model/CompletionSummary.h"
#include "text/L.h"
#include "theme/style/SVTheme.h"
#include "views/main/CompletionView.h"
#include "views/main/ProcessingView.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <optional>

class TestProgressScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void processingShowsCountNameAndFraction_data();
    void processingShowsCountNameAndFraction();
    void processingElidesLongNameInTheMiddle();
    void processingBarIsAtMost360Wide();
    void processingCancelEmits();

    void completionLines_data();
    void completionLines();
    void upToDateLine_data();
    void upToDateLine();
    void completionRevealFollowsFolder();
    void completionButtonsEmit();
    void russianTexts();

private:
    QTemporaryDir m_dir;
};

void TestProgressScreens::initTestCase()
{
    QVERIFY(m_dir.isValid());
    installTestLanguage(m_dir);
}

void TestProgressScreens::init()
{
    // Called before each data row too, so a Russian row in upToDateLine cannot leak into the next
    // test.
    LanguageManager::shared().setSelection(AppLanguage::en);
}

void TestProgressScreens::processingShowsCountNameAndFraction_data()
{
    // Row values are matched to columns by exact type, hence the qint64(...) casts below: a plain
    // 0 is an int and would trip the type check in Qt Test.
    QTest::addColumn<qint64>("processed");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<double>("fraction");

    QTest::newRow("not started") << qint64(0) << qint64(4) << std::optional<QString>() << QStringLiteral("0 of 4 files")
                                 << 0.0;
    QTest::newRow("midway") << qint64(1) << qint64(4) << std::optional<QString>(QStringLiteral("kick.wav"))
                            << QStringLiteral("1 of 4 files") << 0.25;
    QTest::newRow("thirds") << qint64(2) << qint64(3) << std::optional<QString>(QStringLiteral("b.aiff"))
                            << QStringLiteral("2 of 3 files") << 2.0 / 3.0;
    QTest::newRow("done") << qint64(5) << qint64(5) << std::optional<QString>(QStringLiteral("last.mp3"))
                          << QStringLiteral("5 of 5 files") << 1.0;
    QTest::newRow("empty run") << qint64(0) << qint64(0) << std::optional<QString>() << QStringLiteral("0 of 0 files")
                               << 0.0;
    // The counter shows the raw numbers, but the zero total still decides the bar: 7 of 0 gives
    // 0.0, not a full bar.
    QTest::newRow("count past total") << qint64(7) << qint64(0) << std::optional<QString>()
                                      << QStringLiteral("7 of 0 files") << 0.0;
}

void TestProgressScreens::processingShowsCountNameAndFraction()
{
    QFETCH(qint64, processed);
    QFETCH(qint64, total);
    QFETCH(std::optional<QString>, name);
    QFETCH(QString, counter);
    QFETCH(double, fraction);

    ProcessingView view;
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Start from a different state so stale values would show.
    view.setProgress(3, 9, QStringLiteral("earlier.wav"));
    view.setProgress(processed, total, name);

    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("processingCounter"))->text(), counter);
    auto* nameLine = view.findChild<QLabel*>(QStringLiteral("currentFileName"));
    // isVisible() is true only when the parents are shown as well, which is why the view is shown
    // and exposed first.
    QCOMPARE(nameLine->isVisible(), name.has_value());
    if (name) {
        QCOMPARE(nameLine->text(), *name);
    }
    auto* bar = view.findChild<QProgressBar*>(QStringLiteral("processingProgress"));
    QCOMPARE(bar->minimum(), 0);
    // The tolerance asks for a range finer than whole percent: for 2 of 3, 667 / 1000 is off by
    // 0.0003 and passes, 67 / 100 is off by 0.0033 and fails. A maximum of 0, Qt's busy indicator,
    // fails as well: 0.0 / 0 is NaN, and NaN < 0.001 is false.
    QVERIFY(qAbs(double(bar->value()) / bar->maximum() - fraction) < 0.001);
}

void TestProgressScreens::processingElidesLongNameInTheMiddle()
{
    ProcessingView view;
    view.resize(300, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // 6 + 200 + 8 = 214 characters, far too wide for the 220 pixels left in a 300 pixel view.
    const QString longName = QStringLiteral("start-") + QString(200, QLatin1Char('x')) + QStringLiteral("-end.wav");
    view.setProgress(0, 1, longName);

    auto* nameLine = view.findChild<QLabel*>(QStringLiteral("currentFileName"));
    const QString shown = nameLine->text();
    QVERIFY(shown.contains(QChar(0x2026)));
    QVERIFY(shown.startsWith(QStringLiteral("start-")));
    QVERIFY(shown.endsWith(QStringLiteral("-end.wav")));
    // 80 is the horizontal space the view keeps free, the same figure as in
    // processingBarIsAtMost360Wide. The label's own metrics are used because the width depends on
    // its font.
    QVERIFY(nameLine->fontMetrics().horizontalAdvance(shown) <= 300 - 80);

    // Widening gives the whole name back.
    view.resize(4000, 400);
    // Passes only if the view keeps the full name and elides again on resize: the shortened text
    // cannot be turned back. The retry lets layout events arrive first.
    QTRY_COMPARE(nameLine->text(), longName);
}

void TestProgressScreens::processingBarIsAtMost360Wide()
{
    ProcessingView view;
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto* bar = view.findChild<QProgressBar*>(QStringLiteral("processingProgress"));
    // 900 - 80 leaves 820, so the cap of 360 decides; at 300 wide the remaining 220 does.
    QTRY_COMPARE(bar->width(), 360);

    view.resize(300, 600);
    QTRY_COMPARE(bar->width(), 300 - 80);
    QVERIFY(bar->geometry().center().x() - view.width() / 2 <= 1);
}

void TestProgressScreens::processingCancelEmits()
{
    ProcessingView view;
    view.show();
    QSignalSpy cancelled(&view, &ProcessingView::cancelRequested);
    auto* cancel = view.findChild<QPushButton*>(QStringLiteral("cancelProcessingButton"));
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(cancelled.count(), 1);
}

void TestProgressScreens::upToDateLine_data()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("line"); // empty: line absent
    QTest::newRow("none") << AppLanguage::en << qint64(0) << QString();
    QTest::newRow("one") << AppLanguage::en << qint64(1) << QStringLiteral("1 up to date");
    QTest::newRow("many") << AppLanguage::en << qint64(12) << QStringLiteral("12 up to date");
    // Russian plurals go by the last digits, so 21 takes the singular form like 1.
    QTest::newRow("ru one") << AppLanguage::ru << qint64(21) << QStringLiteral("21 уже обработан");
    QTest::newRow("ru few") << AppLanguage::ru << qint64(3) << QStringLiteral("3 уже обработаны");
    // 11 is the exception: it ends in 1 but takes a plural form, which a rule looking only at the
    // last digit would miss.
    QTest::newRow("ru eleven") << AppLanguage::ru << qint64(11) << QStringLiteral("11 уже обработаны");
}

void TestProgressScreens::upToDateLine()
{
    QFETCH(AppLanguage, language);
    QFETCH(qint64, count);
    QFETCH(QString, line);
    LanguageManager::shared().setSelection(language);
    CompletionView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // One file is processed beside those already up to date, so the total is count + 1: 13 for the
    // row with 12. With count 0 it is an ordinary one-file run, and the line has to stay hidden.
    CompletionSummary summary{count + 1, 1, 0, 0, true};
    summary.upToDate = count;
    view.setSummary(summary);
    auto* label = view.findChild<QLabel*>(QStringLiteral("upToDateLine"));
    QVERIFY(label);
    QCOMPARE(label->isVisible(), !line.isEmpty());
    if (!line.isEmpty()) {
        QCOMPARE(label->text(), line);
    }
}

void TestProgressScreens::completionLines_data()
{
    QTest::addColumn<CompletionSummary>("summary");
    QTest::addColumn<QString>("processed");
    QTest::addColumn<QString>("reached");
    QTest::addColumn<QString>("limited");         // empty: line absent
    QTest::addColumn<QString>("failed");          // empty: line absent
    QTest::addColumn<QString>("limitedToTarget"); // empty: line absent

    QTest::newRow("normalised, clean") << CompletionSummary{3, 3, 0, 0, true} << QStringLiteral("3 files processed")
                                       << QStringLiteral("3 reached target loudness") << QString() << QString()
                                       << QString();
    // The braces fill the summary by position. 6 files split into 3 that reached the target, 1
    // limited and 2 failed; the headline is 3 + 1 = 4. The true marks a normalising run, and false
    // swaps the second line to the converted wording.
    QTest::newRow("normalised, limited and failed")
        << CompletionSummary{6, 3, 1, 2, true} << QStringLiteral("4 files processed")
        << QStringLiteral("3 reached target loudness") << QStringLiteral("1 limited by true peak")
        << QStringLiteral("2 failed") << QString();
    QTest::newRow("converted, clean") << CompletionSummary{1, 1, 0, 0, false} << QStringLiteral("1 file processed")
                                      << QStringLiteral("1 converted") << QString() << QString() << QString();
    // The headline counts the files written: failures are counted on their own line.
    QTest::newRow("converted, failed") << CompletionSummary{4, 2, 0, 2, false} << QStringLiteral("2 files processed")
                                       << QStringLiteral("2 converted") << QString() << QStringLiteral("2 failed")
                                       << QString();
    // A zero count hides the limited and failed lines, but the reached line stays and says 0.
    QTest::newRow("only limited") << CompletionSummary{2, 0, 2, 0, true} << QStringLiteral("2 files processed")
                                  << QStringLiteral("0 reached target loudness")
                                  << QStringLiteral("2 limited by true peak") << QString() << QString();
    // The last value, 2, feeds a line of its own and adds nothing to the headline, which is still
    // 3 + 1 = 4. It is the seventh value, so the sixth has to be given as 0 to get there.
    QTest::newRow("limited to the target")
        << CompletionSummary{4, 3, 1, 0, true, 0, 2} << QStringLiteral("4 files processed")
        << QStringLiteral("3 reached target loudness") << QStringLiteral("1 limited by true peak") << QString()
        << QStringLiteral("2 limited to reach the target");
}

void TestProgressScreens::completionLines()
{
    QFETCH(CompletionSummary, summary);
    QFETCH(QString, processed);
    QFETCH(QString, reached);
    QFETCH(QString, limited);
    QFETCH(QString, failed);
    QFETCH(QString, limitedToTarget);

    CompletionView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // A previous summary with every line, so a line left behind would show.
    view.setSummary(CompletionSummary{9, 9, 9, 9, true, 9, 9});
    view.setSummary(summary);

    // Yields null for an unknown name. The lines are expected to exist even when hidden, since
    // isVisible() is called on them below.
    auto line = [&](const char* name) { return view.findChild<QLabel*>(QLatin1String(name)); };
    QCOMPARE(view.findChild<QLabel*>(QStringLiteral("completionCaption"))->text(),
             QStringLiteral("PROCESSING COMPLETE"));
    QCOMPARE(line("filesProcessedLine")->text(), processed);
    QCOMPARE(line("reachedTargetLine")->text(), reached);
    QCOMPARE(line("reachedTargetLine")->palette().color(QPalette::WindowText), SVTheme::muted());

    QCOMPARE(line("peakLimitedLine")->isVisible(), !limited.isEmpty());
    if (!limited.isEmpty()) {
        QCOMPARE(line("peakLimitedLine")->text(), limited);
        QCOMPARE(line("peakLimitedLine")->palette().color(QPalette::WindowText), SVTheme::warning());
    }
    QCOMPARE(line("limitedToTargetLine")->isVisible(), !limitedToTarget.isEmpty());
    if (!limitedToTarget.isEmpty()) {
        QCOMPARE(line("limitedToTargetLine")->text(), limitedToTarget);
    }
    QCOMPARE(line("failedLine")->isVisible(), !failed.isEmpty());
    if (!failed.isEmpty()) {
        QCOMPARE(line("failedLine")->text(), failed);
        QCOMPARE(line("failedLine")->palette().color(QPalette::WindowText), SVTheme::error());
    }
}

void TestProgressScreens::completionRevealFollowsFolder()
{
    CompletionView view;
    view.show();
    QSignalSpy revealed(&view, &CompletionView::revealOutputFolderRequested);
    auto* reveal = view.findChild<QPushButton*>(QStringLiteral("revealOutputFolderButton"));

    // A disabled button ignores the click, so the count must stay at 0. The same spy then goes on
    // to 1 after enabling, which shows the silence came from the state and not from a missing
    // connection.
    view.setCanRevealOutputFolder(false);
    QVERIFY(!reveal->isEnabled());
    QTest::mouseClick(reveal, Qt::LeftButton);
    QCOMPARE(revealed.count(), 0);

    view.setCanRevealOutputFolder(true);
    QVERIFY(reveal->isEnabled());
    QTest::mouseClick(reveal, Qt::LeftButton);
    QCOMPARE(revealed.count(), 1);
}

void TestProgressScreens::completionButtonsEmit()
{
    CompletionView view;
    view.show();
    QSignalSpy exported(&view, &CompletionView::exportReportRequested);
    QSignalSpy newFiles(&view, &CompletionView::processNewFilesRequested);
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("exportReportButton")), Qt::LeftButton);
    QCOMPARE(exported.count(), 1);
    QCOMPARE(newFiles.count(), 0);
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("processNewFilesButton")), Qt::LeftButton);
    QCOMPARE(newFiles.count(), 1);
    QCOMPARE(exported.count(), 1);
}

void TestProgressScreens::russianTexts()
{
    LanguageManager::shared().setSelection(AppLanguage::ru);

    ProcessingView processing;
    // The views are not shown in this test: text() works on hidden widgets, and visibility is not
    // checked. The Russian counter has no word for files, so the number needs no matching form.
    processing.setProgress(3, 10, std::nullopt);
    QCOMPARE(processing.findChild<QLabel*>(QStringLiteral("processingCounter"))->text(), QStringLiteral("3 из 10"));
    QCOMPARE(processing.findChild<QLabel*>(QStringLiteral("processingCaption"))->text(), QStringLiteral("ОБРАБОТКА"));
    QCOMPARE(processing.findChild<QPushButton*>(QStringLiteral("cancelProcessingButton"))->text(),
             QStringLiteral("Отмена"));

    CompletionView completion;
    completion.setSummary(CompletionSummary{2, 1, 0, 1, false});
    QCOMPARE(completion.findChild<QLabel*>(QStringLiteral("reachedTargetLine"))->text(),
             QStringLiteral("1 сконвертирован"));
    QCOMPARE(completion.findChild<QPushButton*>(QStringLiteral("exportReportButton"))->text(),
             QStringLiteral("Экспорт отчёта"));
    QCOMPARE(completion.findChild<QPushButton*>(QStringLiteral("revealOutputFolderButton"))->text(),
             QStringLiteral("Открыть папку вывода"));
}

// Supplies main() with a QApplication, which widgets need. The class is declared in a .cpp, so its
// generated moc code is included after it.
QTEST_MAIN(TestProgressScreens)
#include "tst_progress_screens.moc"
