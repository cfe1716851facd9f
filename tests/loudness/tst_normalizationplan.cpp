/*
 * Checks the arithmetic that turns a loudness and a true-peak reading into one planned gain. The
 * data rows hold readings, limits and the plan worked out by hand, and the test bodies compare the
 * computed plan with them field by field. The same compute call is run first without and then with
 * a limiter allowance, and the last test adjusts a finished plan with raisedBy. No audio is read
 * and no state passes between tests.
 */
#include "loudness/NormalizationPlan.h"

#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Equal, or both NaN, or within a rounding hair for the computed cases.
bool same(double actual, double expected)
{
    // NaN is unequal even to itself, so an expected NaN can be matched only by asking both sides.
    if (std::isnan(expected)) {
        return std::isnan(actual);
    }
    // Subtracting equal infinities gives NaN, which would fail the tolerance test below; comparing
    // directly also checks the sign.
    if (std::isinf(expected)) {
        return actual == expected;
    }
    return std::abs(actual - expected) < 1e-9;
}

} // namespace

class TestNormalizationPlan : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void compute_data()
    {
        QTest::addColumn<double>("inputI");
        QTest::addColumn<double>("inputTP");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("ceiling");
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("lufs");
        QTest::addColumn<double>("truePeak");
        QTest::addColumn<bool>("limited");
        QTest::newRow("full gain reaches the ceiling exactly")
            << -20.0 << -7.0 << -14.0 << -1.0 << 6.0 << -14.0 << -1.0 << false;
        // The target asks for -14 - -20 = 6 dB, but the peak leaves only -1 - -3 = 2 dB. The
        // smaller gain wins, so the loudness ends at -18.
        QTest::newRow("limited by the ceiling") << -20.0 << -3.0 << -14.0 << -1.0 << 2.0 << -18.0 << -1.0 << true;
        QTest::newRow("short by 0.03 dB is not limited")
            << -20.0 << -6.97 << -14.0 << -1.0 << 5.97 << -14.03 << -1.0 << false;
        // The inclusive edge of the tolerance: 0.05 dB short still counts as reached, and the next
        // row pins the other side.
        QTest::newRow("short by exactly 0.05 dB is not limited")
            << -20.0 << -6.95 << -14.0 << -1.0 << 5.95 << -14.05 << -1.0 << false;
        QTest::newRow("short by 0.06 dB is limited")
            << -20.0 << -6.94 << -14.0 << -1.0 << 5.94 << -14.06 << -1.0 << true;
        QTest::newRow("attenuation under the ceiling")
            << -10.0 << 0.0 << -23.0 << -1.0 << -13.0 << -23.0 << -13.0 << false;
        // The target asks for -2 dB but the peak at 2 needs -3 to get under -1, so a plan that
        // only attenuates can be peak limited too.
        QTest::newRow("attenuated further for the ceiling")
            << -30.0 << 2.0 << -32.0 << -1.0 << -3.0 << -33.0 << -1.0 << true;
        // Readings that are not finite give no usable gain: it stays 0 and the readings pass
        // through unchanged.
        QTest::newRow("silence") << -inf << -inf << -14.0 << -1.0 << 0.0 << -inf << -inf << false;
        QTest::newRow("NaN loudness") << notANumber << -3.0 << -14.0 << -1.0 << 0.0 << notANumber << -3.0 << false;
        QTest::newRow("infinite peak") << -20.0 << inf << -14.0 << -1.0 << 0.0 << -20.0 << inf << false;
    }
    void compute()
    {
        QFETCH(double, inputI);
        QFETCH(double, inputTP);
        QFETCH(double, target);
        QFETCH(double, ceiling);
        QFETCH(double, gain);
        QFETCH(double, lufs);
        QFETCH(double, truePeak);
        QFETCH(bool, limited);
        // The last three measurement values are the same in all rows, so the expected results rest
        // on the first two alone.
        const auto plan = NormalizationPlan::compute({inputI, inputTP, 5.0, -40.0, 0.2}, target, ceiling);
        QVERIFY2(same(plan.plannedGain, gain), qPrintable(QString::number(plan.plannedGain)));
        QVERIFY2(same(plan.plannedLUFS, lufs), qPrintable(QString::number(plan.plannedLUFS)));
        QVERIFY2(same(plan.plannedTruePeak, truePeak), qPrintable(QString::number(plan.plannedTruePeak)));
        QCOMPARE(plan.isPeakLimited, limited);
        QCOMPARE(plan.limiterReduction, 0.0);
    }

    // With the limiter the gain goes to the target as long as the limiter's share stays within its allowance.
    void computeWithLimiter_data()
    {
        QTest::addColumn<double>("inputI");
        QTest::addColumn<double>("inputTP");
        QTest::addColumn<double>("allowed");
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("lufs");
        QTest::addColumn<double>("reduction");
        QTest::addColumn<bool>("limited");
        // Podcast: -16 LUFS under -1 dBTP.
        QTest::newRow("under the ceiling, limiter idle") << -26.0 << -14.0 << 6.0 << 10.0 << -16.0 << 0.0 << false;
        QTest::newRow("speech at PLR 18 takes 3 dB") << -30.0 << -12.0 << 6.0 << 14.0 << -16.0 << 3.0 << false;
        QTest::newRow("exactly the allowance") << -30.0 << -9.0 << 6.0 << 14.0 << -16.0 << 6.0 << false;
        // A gain of 14 would put the peak at 6, which is 7 dB over the ceiling. With 6 dB allowed
        // the gain drops to 13 and the loudness to -17.
        QTest::newRow("PLR 22 over 6 dB: 1 dB off the gain") << -30.0 << -8.0 << 6.0 << 13.0 << -17.0 << 6.0 << true;
        QTest::newRow("PLR 22 within 9 dB") << -30.0 << -8.0 << 9.0 << 14.0 << -16.0 << 7.0 << false;
        QTest::newRow("3 dB allowed") << -30.0 << -8.0 << 3.0 << 10.0 << -20.0 << 3.0 << true;
        QTest::newRow("attenuation with a peak over the ceiling")
            << -10.0 << 9.0 << 6.0 << -6.0 << -16.0 << 4.0 << false;
        QTest::newRow("0.04 dB past the allowance still counts as reached")
            << -30.0 << -8.96 << 6.0 << 13.96 << -16.04 << 6.0 << false;
        QTest::newRow("silence") << -inf << -inf << 6.0 << 0.0 << -inf << 0.0 << false;
    }
    void computeWithLimiter()
    {
        QFETCH(double, inputI);
        QFETCH(double, inputTP);
        QFETCH(double, allowed);
        QFETCH(double, gain);
        QFETCH(double, lufs);
        QFETCH(double, reduction);
        QFETCH(bool, limited);
        const auto plan = NormalizationPlan::compute({inputI, inputTP, 5.0, -40.0, 0.2}, -16.0, -1.0, allowed);
        QVERIFY2(same(plan.plannedGain, gain), qPrintable(QString::number(plan.plannedGain)));
        QVERIFY2(same(plan.plannedLUFS, lufs), qPrintable(QString::number(plan.plannedLUFS)));
        QVERIFY2(same(plan.limiterReduction, reduction), qPrintable(QString::number(plan.limiterReduction)));
        QCOMPARE(plan.isPeakLimited, limited);
        // Where the gain pushes the peak past the ceiling, the limiter holds it there. Rows that
        // stay below, such as -14 + 10 = -4, and silence are left out.
        if (std::isfinite(inputTP) && inputTP + gain > -1.0) {
            QCOMPARE(plan.plannedTruePeak, -1.0);
        }
    }

    // A verified output short of its plan gets the gain raised within the allowance; one over it gets it lowered.
    void raisedWithinTheAllowance()
    {
        const auto plan = NormalizationPlan::compute({-30.0, -12.0, 5.0, -40.0, 0.2}, -16.0, -1.0, 6.0);
        QCOMPARE(plan.limiterReduction, 3.0);
        // The reduction grows with the gain, while the planned loudness stays at the target: the
        // raise makes up for loudness the limiter took.
        const auto raised = plan.raisedBy(0.4, 6.0);
        QVERIFY(same(raised.plannedGain, 14.4));
        QVERIFY(same(raised.limiterReduction, 3.4));
        QCOMPARE(raised.plannedLUFS, -16.0);
        // The plan uses 3 of the 6 dB allowed, so only 3 of the 5 dB asked for are added: 14 + 3 =
        // 17.
        const auto capped = plan.raisedBy(5.0, 6.0);
        QVERIFY(same(capped.plannedGain, 17.0));
        QVERIFY(same(capped.limiterReduction, 6.0));
        QCOMPARE(capped.raisedBy(1.0, 6.0), capped);
        // At 10.4 dB the peak lands at -12 + 10.4 = -1.6, under the ceiling, so the reduction
        // stops at 0 and does not go negative.
        const auto lowered = raised.raisedBy(-4.0, 6.0);
        QVERIFY(same(lowered.plannedGain, 10.4));
        QCOMPARE(lowered.limiterReduction, 0.0);
        QCOMPARE(plan.raisedBy(std::numeric_limits<double>::quiet_NaN(), 6.0), plan);
    }
};

QTEST_GUILESS_MAIN(TestNormalizationPlan)
#include "tst_normalizationplan.moc"
