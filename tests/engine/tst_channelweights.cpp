#include "ChannelWeights.h"

#include <QTest>

Q_DECLARE_METATYPE(std::vector<MeterChannel>)

using namespace Qt::StringLiterals;

class TestChannelWeights : public QObject {
    Q_OBJECT

private slots:
    void weights_data()
    {
        constexpr auto F = MeterChannel::front;
        constexpr auto S = MeterChannel::surround;
        constexpr auto X = MeterChannel::excluded;
        QTest::addColumn<QString>("layout");
        QTest::addColumn<std::vector<MeterChannel>>("expected");
        QTest::newRow("mono") << u"mono"_s << std::vector{F};
        QTest::newRow("stereo") << u"stereo"_s << std::vector{F, F};
        QTest::newRow("5.1 back") << u"5.1"_s << std::vector{F, F, F, X, S, S};
        QTest::newRow("5.1 side") << u"5.1(side)"_s << std::vector{F, F, F, X, S, S};
        QTest::newRow("7.1") << u"7.1"_s << std::vector{F, F, F, X, S, S, S, S};
        QTest::newRow("6.1 back centre") << u"6.1"_s << std::vector{F, F, F, X, S, S, S};
        QTest::newRow("front wide and centre pairs") << u"7.1(wide)"_s << std::vector{F, F, F, X, S, S, F, F};
        QTest::newRow("surround direct") << u"FL+FR+SDL+SDR"_s << std::vector{F, F, S, S};
        QTest::newRow("top back") << u"FL+FR+TBL+TBR+TFL"_s << std::vector{F, F, S, S, F};
        QTest::newRow("second LFE") << u"FL+FR+LFE+LFE2"_s << std::vector{F, F, X, X};
        QTest::newRow("unnamed six channels read as 5.1") << u"6 channels"_s << std::vector{F, F, F, X, S, S};
        QTest::newRow("unnamed two channels") << u"2 channels"_s << std::vector{F, F};
    }
    void weights()
    {
        QFETCH(QString, layout);
        QFETCH(std::vector<MeterChannel>, expected);
        AVChannelLayout parsed{};
        QCOMPARE(av_channel_layout_from_string(&parsed, layout.toLatin1().constData()), 0);
        QCOMPARE(ChannelWeights::forLayout(parsed), expected);
        av_channel_layout_uninit(&parsed);
    }
};

QTEST_GUILESS_MAIN(TestChannelWeights)
#include "tst_channelweights.moc"
