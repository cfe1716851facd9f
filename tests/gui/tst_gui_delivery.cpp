#include "GuiTestSupport.h"
#include "ServiceFakes.h"
#include "TestLanguage.h"
#include "WindowFixture.h"

#include "controller/BatchController.h"
#include "model/DeliveryCheck.h"
#include "platform/QCReportMaker.h"
#include "text/L.h"
#include "text/LanguageManager.h"
#include "theme/controls/SVDropdown.h"
#include "theme/controls/SVNumberField.h"
#include "views/main/MainWindowView.h"
#include "window/WindowModel.h"

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Makes the type known to Qt's meta-type system, through which the typed "language" column and its
// QFETCH pass values.
Q_DECLARE_METATYPE(AppLanguage)

namespace {

// Writes what a target-checked render reports: the output judged by the delivery target the run was given; a name with
// "loud" measures 0.8 LU over its target.
class JudgedProcessor : public LoudnessProcessing {
public:
    Result<ProcessingResult, JobError> process(const JobPlanner::Job& job, const ProcessingSettings& settings,
                                               const CancellationTokenPtr&, const JobProgress& = {}) const override
    {
        const AudioFileItem& item = job.item;
        const QUrl& destination = job.destination;
        ProcessingResult result;
        result.sourceFileName = item.fileName();
        result.outputFileName = destination.fileName();
        LoudnessMeasurement output{settings.effectiveTargetLUFS(), -3, 5, -40, 0};
        if (item.fileName().contains(u"loud"_s)) {
            output.inputI += 0.8;
        }
        result.measuredLUFS = output.inputI;
        result.measuredTruePeak = output.inputTP;
        if (settings.deliverySpec) {
            result.delivery = DeliveryCheck::evaluate(*settings.deliverySpec, output);
        }
        return result;
    }
};

} // namespace

// The Level panel's "Deliver to" menu, a target file, and what the completion screen and the HTML report say.
class TestDelivery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode redirects the standard paths to separate locations, so a run does not touch the
    // user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() { QVERIFY(m_fixture.reset()); }

    void cleanup() { m_fixture.clear(); }

    // Needs no files in the queue. Choosing a spec has to reach the settings, the number field and
    // the menu's label alike.
    void menuSetsTargetAndCeiling()
    {
        makeWindow({});
        auto* menu = find<SVDropdown>(u"deliverySpecDropdown"_s);
        QVERIFY(menu && menu->isVisible());
        QCOMPARE(menu->currentLabel(), L::noDeliverySpec());
        choose(menu, u"ATSC A/85"_s);
        QCOMPARE(settings().deliverySpec->id, u"atsc-a85"_s);
        QCOMPARE(settings().effectiveTargetLUFS(), -24.0);
        QCOMPARE(settings().truePeakCeiling, -2.0);
        QCOMPARE(find<SVNumberField>(u"targetField"_s)->value(), -24.0);
        QCOMPARE(menu->currentLabel(), u"ATSC A/85"_s);
        choose(menu, L::noDeliverySpec());
        QVERIFY(!settings().deliverySpec);
        // The level stays where the delivery target put it.
        QCOMPARE(settings().effectiveTargetLUFS(), -24.0);
    }

    void specFile_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");

        QTest::newRow("a house delivery target")
            << AppLanguage::en << QByteArray(R"({"name": "House", "integrated": {"target": -20}})") << QString();
        QTest::newRow("a misspelt field") << AppLanguage::en << QByteArray(R"({"name": "House", "truepeakMax": -1})")
                                          << u"unknown field \u201CtruepeakMax\u201D"_s;
        QTest::newRow("a misspelt field, ru")
            << AppLanguage::ru << QByteArray(R"({"name": "House", "truepeakMax": -1})")
            << u"неизвестное поле \u00abtruepeakMax\u00bb"_s;
    }

    void specFile()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        LanguageManager::shared().setSelection(language);
        makeWindow({});
        QFile file(m_fixture.filePath(u"house.json"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        m_fixture.fakes.panels->files = {QUrl::fromLocalFile(file.fileName())};

        auto* menu = find<SVDropdown>(u"deliverySpecDropdown"_s);
        choose(menu, L::loadSpecFile());
        QCOMPARE(m_fixture.fakes.panels->lastExtensions, QStringList{u"json"_s});
        auto* message = find<QLabel>(u"specFileError"_s);
        if (error.isEmpty()) {
            QCOMPARE(settings().deliverySpec->name, u"House"_s);
            QCOMPARE(settings().effectiveTargetLUFS(), -20.0);
            QCOMPARE(menu->currentLabel(), u"House"_s);
            QVERIFY(!message->isVisible());
        } else {
            QVERIFY(!settings().deliverySpec);
            QCOMPARE(menu->currentLabel(), L::noDeliverySpec());
            QVERIFY(message->isVisible());
            QVERIFY2(message->text().contains(error), qPrintable(message->text()));
        }
    }

    // "1 of 2 meets EBU R128", the other listed with what it missed; the HTML export says the same.
    void completionAndReport()
    {
        makeWindow({u"take.wav"_s, u"loud.wav"_s});
        choose(find<SVDropdown>(u"deliverySpecDropdown"_s), u"EBU R128"_s);
        WindowModel* wm = m_fixture.window()->model();
        wm->process();
        QTRY_COMPARE(wm->screenState(), AppScreenState::completed);

        auto* line = find<QLabel>(u"specVerdictLine"_s);
        QVERIFY(line && line->isVisible());
        QCOMPARE(line->text(), u"1 of 2 meets EBU R128"_s);
        auto* list = find<QListWidget>(u"attentionList"_s);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), u"loud.wav — integrated -22.2 LUFS (target -23.0 \u00b10.5)"_s);

        m_fixture.fakes.panels->saveTarget = QUrl::fromLocalFile(m_fixture.filePath(u"qc.html"_s));
        wm->exportReport();
        QFile page(m_fixture.filePath(u"qc.html"_s));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        QVERIFY(html.startsWith(u"<!DOCTYPE html>"_s));
        QVERIFY(html.contains(u"1 of 2 meets EBU R128"_s));
        QVERIFY(html.contains(u"loud.wav"_s) && html.contains(u"take.wav"_s));

        // A CSV name still gets the CSV report, with the verdict column.
        m_fixture.fakes.panels->saveTarget = QUrl::fromLocalFile(m_fixture.filePath(u"report.csv"_s));
        wm->exportReport();
        QFile csv(m_fixture.filePath(u"report.csv"_s));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList rows = QString::fromUtf8(csv.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        const qsizetype meets = rows.at(0).split(u',').indexOf(u"Meets spec"_s);
        QVERIFY(meets > 0);
        QCOMPARE(rows.at(1).split(u',').value(meets), u"yes"_s);
        QCOMPARE(rows.at(2).split(u',').value(meets), u"no"_s);
    }

private:
    template <typename T> T* find(const QString& name) const { return m_fixture.find<T>(name); }
    const ProcessingSettings& settings() const { return m_fixture.window()->controller()->settings(); }

    // Triggers the action directly, without popping up the menu. The label must match in full, so
    // a test run in another language has to pass the translated text.
    static void choose(SVDropdown* dropdown, const QString& label)
    {
        const QList<QAction*> actions = dropdown->menu()->actions();
        for (QAction* action : actions) {
            if (action->text() == label) {
                action->trigger();
                return;
            }
        }
        QFAIL(qPrintable(u"no option "_s + label));
    }

    void makeWindow(const QStringList& names)
    {
        m_fixture.fakes = FakeServices();
        m_fixture.fakes.importer->measured = LoudnessMeasurement{-20, -6, 3, -30, 0};
        BatchControllerServices services = m_fixture.services();
        services.processingService = std::make_shared<JudgedProcessor>();
        services.qcReportMaker = std::make_shared<QCReportMaker>(u"0.1.0"_s);
        QVERIFY(m_fixture.open(QSize(1200, 900), services, m_fixture.fakes.window()));
        m_fixture.chooseOutputFolder();
        m_fixture.import(names);
    }

    WindowFixture m_fixture;
};

// Supplies main() with an application object and runs the private slots. The .moc include below is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDelivery)
#include "tst_gui_delivery.moc"
