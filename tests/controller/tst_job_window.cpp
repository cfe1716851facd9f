#include "ServiceFakes.h"

#include "controller/JobWindow.h"

#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <memory>

using namespace Qt::StringLiterals;

// The window on its own: width, delivery thread and order of the end, stop.
class TestJobWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsWidthInFlightAndEndsOnceAfterTheLast()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        Gate<int> gate;
        const CancellationTokenPtr token = makeCancellationToken();
        QStringList begun;
        QStringList delivered;
        QList<bool> onThisThread;
        int finished = 0;
        auto begin = [&](qsizetype index) -> JobWindow::Work {
            const QString key = u"job"_s + QString::number(index);
            begun.append(key);
            return [&, key]() -> JobWindow::Delivery {
                const auto answer = gate.wait(key, token);
                return [&, key, answer] {
                    onThisThread.append(QThread::currentThread() == thread());
                    delivered.append(key + u'=' + QString::number(answer.value_or(-1)));
                    QCOMPARE(finished, 0);
                };
            };
        };
        JobWindow::run(&pool, this, 2, token, 5, begin, [&] { ++finished; });
        QCOMPARE(begun, (QStringList{u"job0"_s, u"job1"_s}));
        QTRY_COMPARE(gate.inFlight(), 2);

        gate.release(u"job1"_s, 1);
        QTRY_COMPARE(delivered, QStringList{u"job1=1"_s});
        QCOMPARE(begun.size(), 3);
        for (int i : {0, 2, 3, 4}) {
            gate.release(u"job"_s + QString::number(i), i);
        }
        QTRY_COMPARE(finished, 1);
        QCOMPARE(delivered.size(), 5);
        QCOMPARE(gate.maxInFlight(), 2);
        QCOMPARE(onThisThread, QList<bool>(5, true));
    }

    void stopStartsNoMoreAndStillDeliversTheRunning()
    {
        // Three blocked jobs need three threads, whatever the machine's core count.
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        Gate<int> gate;
        const CancellationTokenPtr token = makeCancellationToken();
        int begun = 0;
        int delivered = 0;
        int finished = 0;
        auto begin = [&](qsizetype index) -> JobWindow::Work {
            ++begun;
            return [&, index]() -> JobWindow::Delivery {
                gate.wait(QString::number(index), token);
                return [&] { ++delivered; };
            };
        };
        JobWindow::run(&pool, this, 3, token, 10, begin, [&] { ++finished; });
        QTRY_COMPARE(gate.inFlight(), 3);
        token->cancel();
        QTRY_COMPARE(finished, 1);
        QCOMPARE(begun, 3);
        QCOMPARE(delivered, 3);
    }

    // A held job starts only when released, in the slot it held from the start; after a stop it only frees it.
    void heldJobsTakeTheirSlotAndStartWhenReleased_data()
    {
        QTest::addColumn<bool>("stopFirst");
        QTest::newRow("released") << false;
        QTest::newRow("stopped, then released") << true;
    }
    void heldJobsTakeTheirSlotAndStartWhenReleased()
    {
        QFETCH(bool, stopFirst);
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        Gate<int> gate;
        const CancellationTokenPtr token = makeCancellationToken();
        QStringList begun;
        int finished = 0;
        auto begin = [&](qsizetype index) -> JobWindow::Work {
            const QString key = u"job"_s + QString::number(index);
            begun.append(key);
            return [&, key]() -> JobWindow::Delivery {
                gate.wait(key, token);
                return [] {};
            };
        };
        const auto window = JobWindow::run(&pool, this, 3, token, 4, begin, [&] { ++finished; }, {0, 2});
        QCOMPARE(begun, QStringList{u"job1"_s});
        gate.release(u"job1"_s, 1);
        QTRY_COMPARE(begun, (QStringList{u"job1"_s, u"job3"_s}));
        if (stopFirst) {
            token->cancel();
        }
        window->release(2);
        window->release(2);
        QCOMPARE(begun.size(), stopFirst ? 2 : 3);
        gate.release(u"job2"_s, 2);
        gate.release(u"job3"_s, 3);
        QTRY_VERIFY(gate.inFlight() == 0 && begun.size() == (stopFirst ? 2 : 3));
        QCOMPARE(finished, 0); // job 0 still holds its slot
        window->release(0);
        gate.release(u"job0"_s, 0);
        QTRY_COMPARE(finished, 1);
        QCOMPARE(begun.size(), stopFirst ? 2 : 4);
    }

    // A settled job is delivered in queue order without a pool thread or a slot; the end still comes once,
    // after run() has returned, however many settle in a row.
    void settledJobsNeedNoSlot_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("every");
        QTest::newRow("all settled, many") << 1000 << 1;
        QTest::newRow("every other one") << 6 << 2;
    }
    void settledJobsNeedNoSlot()
    {
        QFETCH(int, count);
        QFETCH(int, every);
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        Gate<int> gate;
        const CancellationTokenPtr token = makeCancellationToken();
        QList<qsizetype> delivered;
        int finished = 0;
        auto begin = [&](qsizetype index) -> JobWindow::Work {
            return [&, index]() -> JobWindow::Delivery {
                gate.wait(QString::number(index), token);
                return [&, index] { delivered.append(index); };
            };
        };
        auto settle = [&](qsizetype index) -> JobWindow::Delivery {
            if (index % every != 0) {
                return {};
            }
            return [&, index] {
                QCOMPARE(QThread::currentThread(), thread());
                delivered.append(index);
            };
        };
        JobWindow::run(
            &pool, this, 2, token, count, begin, [&] { ++finished; }, {}, settle);
        QCOMPARE(finished, 0);
        for (int i = 0; i < count; ++i) {
            gate.release(QString::number(i), i);
        }
        QTRY_COMPARE(finished, 1);
        QCOMPARE(delivered.size(), count);
        QCOMPARE(gate.started().size(), count - (count + every - 1) / every);
        QVERIFY(gate.maxInFlight() <= 2);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(finished, 1);
    }

    // Begun while the only slot is taken, the next job runs its work at once, but takes the slot, and delivers,
    // only after the running job has delivered; after a cancel it delivers without a slot, and one the record
    // settled is dropped.
    void aheadJobWaitsForItsSlot_data()
    {
        QTest::addColumn<bool>("settlesSecond");
        QTest::addColumn<bool>("cancels");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("begun ahead") << false << false
                                     << QStringList{u"begin0"_s,   u"admit0"_s,   u"begin1"_s, u"deliver0"_s,
                                                    u"admit1"_s,   u"deliver1"_s, u"begin2"_s, u"admit2"_s,
                                                    u"deliver2"_s, u"finished"_s};
        QTest::newRow("begun ahead, cancelled")
            << false << true
            << QStringList{u"begin0"_s, u"admit0"_s, u"begin1"_s, u"deliver0"_s, u"deliver1"_s, u"finished"_s};
        QTest::newRow("settled ahead") << true << false
                                       << QStringList{u"begin0"_s, u"admit0"_s, u"deliver0"_s, u"settled1"_s,
                                                      u"begin2"_s, u"admit2"_s, u"deliver2"_s, u"finished"_s};
        QTest::newRow("settled ahead, cancelled")
            << true << true << QStringList{u"begin0"_s, u"admit0"_s, u"deliver0"_s, u"finished"_s};
    }
    void aheadJobWaitsForItsSlot()
    {
        QFETCH(bool, settlesSecond);
        QFETCH(bool, cancels);
        QFETCH(QStringList, events);
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        Gate<int> gate;
        // Only the first job waits; the others are done as soon as they run.
        gate.release(u"1"_s, 1);
        gate.release(u"2"_s, 2);
        const CancellationTokenPtr token = makeCancellationToken();
        QStringList log;
        auto begin = [&](qsizetype index) -> JobWindow::Work {
            log.append(u"begin"_s + QString::number(index));
            return [&, index]() -> JobWindow::Delivery {
                gate.wait(QString::number(index), token);
                return [&, index] { log.append(u"deliver"_s + QString::number(index)); };
            };
        };
        auto settle = [&](qsizetype index) -> JobWindow::Delivery {
            if (!settlesSecond || index != 1) {
                return {};
            }
            return [&] { log.append(u"settled1"_s); };
        };
        auto admit = [&](qsizetype index) { log.append(u"admit"_s + QString::number(index)); };
        JobWindow::run(
            &pool, this, 1, token, 3, begin, [&] { log.append(u"finished"_s); }, {}, settle, {}, admit);
        // The job begun ahead has come back, and waits.
        QTRY_COMPARE(gate.started().size(), settlesSecond ? 1 : 2);
        QTRY_COMPARE(pool.activeThreadCount(), 1);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(log, events.mid(0, settlesSecond ? 2 : 3));
        if (cancels) {
            token->cancel();
        } else {
            gate.release(u"0"_s, 0);
        }
        QTRY_COMPARE(log, events);
        QVERIFY(pool.waitForDone());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(log, events);
    }

    void emptyRunDoesNothing()
    {
        QThreadPool pool;
        int calls = 0;
        JobWindow::run(
            &pool, this, 3, makeCancellationToken(), 0,
            [&](qsizetype) -> JobWindow::Work {
                ++calls;
                return {};
            },
            [&] { ++calls; });
        QVERIFY(pool.waitForDone());
        QCOMPARE(calls, 0);
    }

    void resultsForAContextThatIsGoneAreDropped()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        Gate<int> gate;
        const CancellationTokenPtr token = makeCancellationToken();
        int delivered = 0;
        auto context = std::make_unique<QObject>();
        JobWindow::run(
            &pool, context.get(), 1, token, 1,
            [&](qsizetype) -> JobWindow::Work {
                return [&]() -> JobWindow::Delivery {
                    gate.wait(u"only"_s, token);
                    return [&] { ++delivered; };
                };
            },
            [&] { ++delivered; });
        QTRY_COMPARE(gate.inFlight(), 1);
        context.reset();
        gate.release(u"only"_s, 1);
        QVERIFY(pool.waitForDone());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(delivered, 0);
    }
};

QTEST_GUILESS_MAIN(TestJobWindow)
#include "tst_job_window.moc"
