#include "render/CorrectiveRenders.h"

#include <QList>
#include <QTest>

#include <utility>

namespace {

// -20 LUFS with a -3 dBTP peak, to -14 LUFS under -1 dBTP: the full gain leaves the limiter 4 dB of its 6.
CorrectiveRenders::Plan limitedPlan()
{
    return {6.0, -14.0, 4.0, -1.0, 6.0, false};
}

// Renders answering in turn (the last one repeats) and measurements reading in turn, each render's gain and
// limiter ceiling kept.
struct Script {
    QList<CorrectiveRenders::Take> takes;
    QList<std::pair<double, double>> readings;
    QList<double> gains;
    QList<std::optional<double>> ceilings;
    int measured = 0;

    CorrectiveRenders::Render render()
    {
        return [this](double gain, std::optional<double> ceiling, CorrectiveRenders::Take& take) {
            take = takes.value(std::min(gains.size(), takes.size() - 1));
            gains.append(gain);
            ceilings.append(ceiling);
            return std::optional<RenderError>();
        };
    }
    CorrectiveRenders::Measure measure()
    {
        return [this](CorrectiveRenders::Heard& heard) {
            const auto [loudness, peak] = readings.value(std::min<qsizetype>(measured++, readings.size() - 1));
            heard = {loudness, peak};
            return std::optional<RenderError>();
        };
    }
};

} // namespace

Q_DECLARE_METATYPE(CorrectiveRenders::Plan)

class TestCorrectiveRenders : public QObject {
    Q_OBJECT

private slots:
    // With the limiter, an output short of its planned loudness is rendered again with the gain raised by the
    // difference, at most twice and within the allowance; one that overshoots is taken back.
    void limitedOutputsAreRaisedToThePlan_data()
    {
        QTest::addColumn<CorrectiveRenders::Plan>("plan");
        QTest::addColumn<QList<double>>("readings");
        QTest::addColumn<QList<double>>("gains");
        QTest::newRow("on plan at once") << limitedPlan() << QList<double>{-14.1} << QList<double>{6.0};
        QTest::newRow("one raise") << limitedPlan() << QList<double>{-14.5, -14.1} << QList<double>{6.0, 6.5};
        QTest::newRow("two raises, the second capped by the allowance")
            << limitedPlan() << QList<double>{-15.0, -14.8, -14.6} << QList<double>{6.0, 7.0, 7.8};
        QTest::newRow("an overshooting raise is taken back")
            << limitedPlan() << QList<double>{-14.5, -13.2, -14.0} << QList<double>{6.0, 6.5, 5.7};
        // Linear under the ceiling: nothing to raise.
        QTest::newRow("no limiter") << CorrectiveRenders::Plan{2.0, -18.0, 0.0, -1.0, 0.0, false}
                                    << QList<double>{-18.6} << QList<double>{2.0};
    }
    void limitedOutputsAreRaisedToThePlan()
    {
        QFETCH(CorrectiveRenders::Plan, plan);
        QFETCH(QList<double>, readings);
        QFETCH(QList<double>, gains);
        Script script;
        script.takes = {{plan.allowanceDB > 0 ? 4.2 : 0.0, 0.0}};
        for (const double loudness : readings) {
            script.readings.append({loudness, -1.0});
        }
        CorrectiveRenders::Ended ended;
        QVERIFY(!CorrectiveRenders::run(plan, true, script.render(), script.measure(), ended));
        QCOMPARE(script.gains.size(), gains.size());
        for (qsizetype i = 0; i < gains.size(); ++i) {
            QVERIFY2(qAbs(script.gains.at(i) - gains.at(i)) < 1e-9, qPrintable(QString::number(script.gains.at(i))));
            QCOMPARE(script.ceilings.at(i), plan.allowanceDB > 0 ? std::optional(-1.0) : std::nullopt);
        }
        QCOMPARE(ended.renders, gains.size());
        QVERIFY(qAbs(ended.gainDB - gains.last()) < 1e-9);
        QCOMPARE(ended.heard.integrated, readings.value(gains.size() - 1));
        QCOMPARE(ended.plannedLUFS, plan.plannedLUFS);
        QVERIFY(!ended.loweredToCeiling);
    }

    // The limiter never takes more than its allowance: where the peaks asked for more, the file is rendered once
    // more with the gain lowered by the excess, and the plan expects that much less.
    void allowanceIsAHardLimit()
    {
        Script script;
        script.takes = {{6.0, 1.5}, {6.0, 0.0}};
        script.readings = {{-15.4, -1.0}};
        CorrectiveRenders::Ended ended;
        QVERIFY(!CorrectiveRenders::run(limitedPlan(), true, script.render(), script.measure(), ended));
        QCOMPARE(script.gains.size(), 2);
        QCOMPARE(script.gains.at(0), 6.0);
        QVERIFY(qAbs(script.gains.at(1) - (6.0 - 1.51)) < 1e-9);
        QVERIFY(qAbs(ended.firstLoweringDB - 1.51) < 1e-9);
        QVERIFY(qAbs(ended.gainDB - (6.0 - 1.51)) < 1e-9);
        QVERIFY(qAbs(ended.plannedLUFS - (-14.0 - 1.51)) < 1e-9);
        QCOMPARE(ended.limiterReductionDB, 6.0);
        // Unverified, the same two renders and no measurement.
        Script unverified;
        unverified.takes = script.takes;
        QVERIFY(!CorrectiveRenders::run(limitedPlan(), false, unverified.render(), unverified.measure(), ended));
        QCOMPARE(unverified.gains.size(), 2);
        QCOMPARE(unverified.measured, 0);
    }

    // A lossy output over its ceiling: under a limiter at work its ceiling goes down by the overshoot; under an
    // idle one a lower ceiling would change nothing, so the gain comes down and the limiter stays on guard.
    void lossyOvershootIsRenderedAgain_data()
    {
        QTest::addColumn<double>("took");
        QTest::addColumn<QList<double>>("gains");
        QTest::addColumn<QList<double>>("ceilings");
        QTest::addColumn<bool>("loweredToCeiling");
        QTest::newRow("idle limiter: the gain") << 0.0 << QList<double>{6.0, 5.77} << QList<double>{-1.0, -1.0} << true;
        QTest::newRow("limiter at work: its ceiling")
            << 2.0 << QList<double>{6.0, 6.0} << QList<double>{-1.0, -1.23} << false;
    }
    void lossyOvershootIsRenderedAgain()
    {
        QFETCH(double, took);
        QFETCH(QList<double>, gains);
        QFETCH(QList<double>, ceilings);
        QFETCH(bool, loweredToCeiling);
        Script script;
        script.takes = {{took, 0.0}};
        script.readings = {{-14.0, -0.77}, {-14.1, -1.02}};
        CorrectiveRenders::Plan plan{6.0, -14.0, 0.0, -1.0, 6.0, true};
        CorrectiveRenders::Ended ended;
        QVERIFY(!CorrectiveRenders::run(plan, true, script.render(), script.measure(), ended));
        QCOMPARE(script.gains.size(), gains.size());
        for (qsizetype i = 0; i < gains.size(); ++i) {
            QVERIFY2(qAbs(script.gains.at(i) - gains.at(i)) < 1e-9, qPrintable(QString::number(script.gains.at(i))));
            QVERIFY(script.ceilings.at(i) && qAbs(*script.ceilings.at(i) - ceilings.at(i)) < 1e-9);
        }
        QCOMPARE(ended.loweredToCeiling, loweredToCeiling);
        QCOMPARE(ended.heard.truePeak, -1.02);
        QVERIFY(qAbs(ended.plannedLUFS - (loweredToCeiling ? -14.23 : -14.0)) < 1e-9);
    }

    // A failed render or measurement ends the job with its error; nothing more is rendered.
    void failuresStopTheRenders()
    {
        int renders = 0;
        const auto failing = [&renders](double, std::optional<double>, CorrectiveRenders::Take&) {
            ++renders;
            return std::optional(RenderError{RenderErrorKind::diskFull, "full"});
        };
        CorrectiveRenders::Ended ended;
        const auto error = CorrectiveRenders::run(limitedPlan(), true, failing, {}, ended);
        QVERIFY(error);
        QCOMPARE(error->kind, RenderErrorKind::diskFull);
        QCOMPARE(renders, 1);
        Script script;
        script.takes = {{4.2, 0.0}};
        const auto unreadable = [](CorrectiveRenders::Heard&) {
            return std::optional(RenderError{RenderErrorKind::other, "unreadable"});
        };
        QCOMPARE(CorrectiveRenders::run(limitedPlan(), true, script.render(), unreadable, ended),
                 std::optional(RenderError{RenderErrorKind::other, "unreadable"}));
        QCOMPARE(script.gains.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCorrectiveRenders)
#include "tst_correctiverenders.moc"
