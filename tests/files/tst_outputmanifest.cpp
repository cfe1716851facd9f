#include "files/OutputManifest.h"
#include "model/SourceStamp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// The output root's record: what it keeps, how it merges, and when an output still counts as up to date.
class TestOutputManifest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath(u"out/Sub"_s));
        QVERIFY(write(u"in.wav"_s, "source"));
        QVERIFY(write(u"out/Sub/in.wav"_s, "rendered"));
    }

    void recordsMergeAndKeepExactTimes()
    {
        const ManifestEntry first = entryFor(u"Sub/in.wav"_s, u"f1"_s);
        ManifestEntry other{u"other.wav"_s, u"/elsewhere/other.wav"_s, 1, 1797622597276184284, u"f2"_s, 2, 3};
        QCOMPARE(OutputManifest::record(root(), {first}), std::nullopt);
        // Another process's record, written meanwhile, is kept beside this one's.
        QCOMPARE(OutputManifest::record(root(), {other}), std::nullopt);
        OutputManifest manifest = OutputManifest::load(root());
        QCOMPARE(manifest.entries().size(), 2);
        QCOMPARE(manifest.entries().value(u"other.wav"_s), other);
        QCOMPARE(manifest.entries().value(u"Sub/in.wav"_s), first);

        other.fingerprint = u"f3"_s;
        QCOMPARE(OutputManifest::record(root(), {other}), std::nullopt);
        manifest = OutputManifest::load(root());
        QCOMPARE(manifest.entries().size(), 2);
        QCOMPARE(manifest.entries().value(u"other.wav"_s).fingerprint, u"f3"_s);
    }

    void damagedRecordIsReplaced()
    {
        QVERIFY(write(u"out/.sonavel-manifest.json"_s, "{\"outputs\": [ {\"output\": 3"));
        QVERIFY(OutputManifest::load(root()).entries().isEmpty());
        QCOMPARE(OutputManifest::record(root(), {entryFor(u"Sub/in.wav"_s, u"f1"_s)}), std::nullopt);
        QCOMPARE(OutputManifest::load(root()).entries().size(), 1);
    }

    void upToDate_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fingerprint");
        QTest::addColumn<bool>("upToDate");
        QTest::newRow("as recorded") << QString() << u"Sub"_s << u"f1"_s << true;
        QTest::newRow("other settings") << QString() << u"Sub"_s << u"f2"_s << false;
        QTest::newRow("other folder") << QString() << QString() << u"f1"_s << false;
        QTest::newRow("source touched") << u"touch in.wav"_s << u"Sub"_s << u"f1"_s << false;
        QTest::newRow("source rewritten") << u"write in.wav"_s << u"Sub"_s << u"f1"_s << false;
        QTest::newRow("output rewritten") << u"write out/Sub/in.wav"_s << u"Sub"_s << u"f1"_s << false;
        QTest::newRow("output gone") << u"remove out/Sub/in.wav"_s << u"Sub"_s << u"f1"_s << false;
    }

    void upToDate()
    {
        QFETCH(QString, change);
        QFETCH(QString, folder);
        QFETCH(QString, fingerprint);
        QFETCH(bool, upToDate);
        QCOMPARE(OutputManifest::record(root(), {entryFor(u"Sub/in.wav"_s, u"f1"_s)}), std::nullopt);
        const QString target = m_dir->filePath(change.section(u' ', 1));
        if (change.startsWith(u"touch"_s)) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        } else if (change.startsWith(u"write"_s)) {
            QVERIFY(write(change.section(u' ', 1), "something longer than before"));
        } else if (change.startsWith(u"remove"_s)) {
            QVERIFY(QFile::remove(target));
        }
        const auto found = OutputManifest::load(root()).upToDate(m_dir->filePath(u"in.wav"_s), folder, fingerprint);
        QCOMPARE(found.has_value(), upToDate);
    }

private:
    QString root() const { return m_dir->filePath(u"out"_s); }

    bool write(const QString& relative, const QByteArray& bytes) const
    {
        QFile file(m_dir->filePath(relative));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    ManifestEntry entryFor(const QString& output, const QString& fingerprint) const
    {
        const auto source = SourceStamp::of(m_dir->filePath(u"in.wav"_s));
        const auto written = SourceStamp::of(QDir(root()).filePath(output));
        return {output,        m_dir->filePath(u"in.wav"_s), source->size, source->modifiedNanoseconds, fingerprint,
                written->size, written->modifiedNanoseconds};
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestOutputManifest)
#include "tst_outputmanifest.moc"
