#include "files/HostProcess.h"
#include "files/OutputManifest.h"
#include "files/RunJournal.h"
#include "files/RunRecord.h"
#include "model/SourceStamp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(RunRecord::Claim)
Q_DECLARE_METATYPE(ManifestEntry)

// The output root's record: what it keeps, how it merges, and when an output still counts as up to date.
class TestOutputManifest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Assigning the new directory deletes the previous row's, so no journal or claim is
        // carried over.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Made first because write() does not create parent folders.
        QVERIFY(QDir(m_dir->path()).mkpath(u"out/Sub"_s));
        QVERIFY(write(u"in.wav"_s, "source"));
        QVERIFY(write(u"out/Sub/in.wav"_s, "rendered"));
    }

    void recordsMergeAndKeepExactTimes()
    {
        const ManifestEntry first = entryFor(u"Sub/in.wav"_s, u"f1"_s);
        // The source time is far above 2^53. Doubles of this size lie 256 apart, so a time read as
        // a JSON number through a double would come back changed.
        ManifestEntry other{u"other.wav"_s, u"/elsewhere/other.wav"_s, 1, 1797622597276184284, u"f2"_s, 2, 3};
        QCOMPARE(OutputManifest::record(root(), {first}), std::nullopt);
        // Another process's record, written meanwhile, is kept beside this one's.
        QCOMPARE(OutputManifest::record(root(), {other}), std::nullopt);
        OutputManifest manifest = OutputManifest::load(root());
        // The second call must add to what the first one stored, not replace it.
        QCOMPARE(manifest.entries().size(), 2);
        QCOMPARE(manifest.entries().value(u"other.wav"_s), other);
        QCOMPARE(manifest.entries().value(u"Sub/in.wav"_s), first);

        // Rendered again: a newer file in its place.
        other.fingerprint = u"f3"_s;
        other.outputModified += 1;
        QCOMPARE(OutputManifest::record(root(), {other}), std::nullopt);
        manifest = OutputManifest::load(root());
        // The output's name is the key, so the new entry takes the place of the old one and the
        // count stays at 2.
        QCOMPARE(manifest.entries().size(), 2);
        QCOMPARE(manifest.entries().value(u"other.wav"_s).fingerprint, u"f3"_s);
    }

    void journalsAndSnapshotReadAsOne()
    {
        // A record kept by an earlier version: one whole file, read as the first snapshot.
        const ManifestEntry old{u"old.wav"_s, u"/src/old.wav"_s, 1, 2, u"f0"_s, 3, 4};
        // The numbers are quoted: sizes and times are kept as text in the JSON, which keeps all
        // their digits.
        QVERIFY(write(u"out/.sonavel-manifest.json"_s,
                      "{\"version\": 1, \"outputs\": [{\"output\": \"old.wav\", \"source\": \"/src/old.wav\", "
                      "\"sourceSize\": \"1\", \"sourceModified\": \"2\", \"fingerprint\": \"f0\", "
                      "\"outputSize\": \"3\", \"outputModified\": \"4\"}]}"));
        // Two processes, each with its own journal.
        const ManifestEntry first = entryFor(u"Sub/in.wav"_s, u"f1"_s);
        const ManifestEntry other{u"other.wav"_s, u"/elsewhere/other.wav"_s, 1, 1797622597276184284, u"f2"_s, 2, 3};
        // Two journals in one process stand for two processes; what matters is that each writes to
        // a file of its own.
        RunJournal one(root());
        RunJournal two(root());
        QCOMPARE(one.append(first), std::nullopt);
        QCOMPARE(two.append(other), std::nullopt);
        // The same output written again later: the later record wins, in whichever journal it is.
        ManifestEntry rewritten = other;
        rewritten.fingerprint = u"f3"_s;
        // 5 is above the 2 that the other journal holds for this output, so the older entry must
        // lose in whatever order the journals are read.
        rewritten.outputModified = 5;
        QCOMPARE(one.append(rewritten), std::nullopt);
        QCOMPARE(one.close(), std::nullopt);
        QCOMPARE(two.close(), std::nullopt);
        QVERIFY(one.path() != two.path());
        // The owner's tag at the start of the name tells which process a journal belongs to; the
        // compaction test builds its file names on the same pattern.
        QVERIFY(QFileInfo(one.path()).fileName().startsWith(HostProcess::ownerTag() + u'-'));

        // A process killed in the middle of a write leaves a torn last line.
        QFile journal(two.path());
        QVERIFY(journal.open(QIODevice::Append));
        // The line stops inside a key and has no newline. It has to be skipped on its own, without
        // losing the complete lines before it.
        QVERIFY(journal.write("{\"output\": \"torn.wav\", \"sou") > 0);
        journal.close();

        OutputManifest manifest = OutputManifest::load(root());
        // A torn journal line is expected after a crash and does not count as damage, unlike a
        // snapshot that cannot be read.
        QCOMPARE(manifest.damage(), std::nullopt);
        // old.wav, Sub/in.wav and other.wav. The rewritten entry shares its output with other, and
        // the torn one is not counted.
        QCOMPARE(manifest.entries().size(), 3);
        QCOMPARE(manifest.recorded(u"old.wav"_s), old);
        QCOMPARE(manifest.recorded(u"Sub/in.wav"_s), first);
        QCOMPARE(manifest.recorded(u"other.wav"_s), rewritten);
        QCOMPARE(manifest.recorded(u"torn.wav"_s), std::nullopt);

        // What another process appends later is picked up without reading everything again.
        const ManifestEntry late{u"late.wav"_s, u"/src/late.wav"_s, 1, 2, u"f1"_s, 3, 4};
        // Written after the manifest was loaded, so only the refresh() below can bring it in.
        QCOMPARE(OutputManifest::record(root(), {late}), std::nullopt);
        manifest.refresh();
        QCOMPARE(manifest.recorded(u"late.wav"_s), late);
    }

    void compactionFoldsFinishedJournals()
    {
        const ManifestEntry live{u"live.wav"_s, u"/src/live.wav"_s, 1, 2, u"f1"_s, 3, 4};
        // Stays open through the whole test, and its owner, this process, is running, so
        // compaction has to leave its file alone.
        RunJournal mine(root());
        QCOMPARE(mine.append(live), std::nullopt);
        // Journals of processes that are gone: Linux gives no pid that large.
        QVERIFY(QDir(root()).mkpath(u".sonavel-manifest.d"_s));
        QList<ManifestEntry> finished;
        for (int i = 0; i < 10; ++i) {
            const ManifestEntry entry{u"dead"_s + QString::number(i) + u".wav"_s, u"/src/d.wav"_s, 1, 2, u"f1"_s, 3, 4};
            finished.append(entry);
            // For i = 3 the name ends in -5000003-00000003.jsonl. Linux process numbers stop at
            // 4194304, so no running process can own it.
            QVERIFY(write(u"out/.sonavel-manifest.d/"_s + HostProcess::hostTag() + u"-500000"_s + QString::number(i) +
                              u"-0000000"_s + QString::number(i) + u".jsonl"_s,
                          entry.toJsonLine() + '\n'));
        }
        // Lists the folder again on each call, so the counts before and after compaction are both
        // current.
        const auto journals = [this] {
            return QDir(root() + u"/.sonavel-manifest.d"_s).entryList({u"*.jsonl"_s}, QDir::Files).size();
        };
        // The ten written by hand and the open one.
        QCOMPARE(journals(), 11);

        // Another process holds the lock: nothing waits, nothing changes.
        const int held = ::open(QFile::encodeName(root() + u"/.sonavel-manifest.json.lock"_s).constData(),
                                O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(held >= 0);
        // A flock lock belongs to the open file and not to the process, so this one shuts out
        // compact() here just as another process's would.
        QCOMPARE(::flock(held, LOCK_EX), 0);
        // Finding the lock taken is not an error: the call returns std::nullopt and leaves the
        // work for another time.
        QCOMPARE(OutputManifest::compact(root(), 8), std::nullopt);
        QCOMPARE(journals(), 11);
        ::close(held);

        QCOMPARE(OutputManifest::compact(root(), 8), std::nullopt);
        // The live process's journal stays; the finished ones are in the snapshot now.
        QCOMPARE(journals(), 1);
        QVERIFY(QFileInfo::exists(mine.path()));
        const OutputManifest manifest = OutputManifest::load(root());
        // Ten entries now come from the snapshot and one from the journal that stayed, so nothing
        // was lost on the way.
        QCOMPARE(manifest.entries().size(), 11);
        for (const ManifestEntry& entry : std::as_const(finished)) {
            QCOMPARE(manifest.recorded(entry.output), entry);
        }
        QCOMPARE(manifest.recorded(u"live.wav"_s), live);
    }

    void damagedSnapshotIsKeptAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("truncated") << u"file"_s << QByteArray("{\"outputs\": [ {\"output\": 3");
        QTest::newRow("invalid") << u"file"_s << QByteArray("not json at all");
        // An empty snapshot file counts as damaged, while having no snapshot at all is normal.
        QTest::newRow("empty") << u"file"_s << QByteArray();
        QTest::newRow("not a record") << u"file"_s << QByteArray("[1, 2]");
        QTest::newRow("a folder") << u"folder"_s << QByteArray();
        QTest::newRow("a dangling link") << u"dangling"_s << QByteArray();
        // The linked content is a valid record, so here it is the link itself that makes the
        // snapshot unacceptable.
        QTest::newRow("a link to a record") << u"link"_s << QByteArray("{\"version\": 1, \"outputs\": []}");
    }
    void damagedSnapshotIsKeptAside()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        const QString snapshot = root() + u"/.sonavel-manifest.json"_s;
        // An earlier damaged copy is never replaced either.
        QVERIFY(write(u"out/.sonavel-manifest.damaged-1.json"_s, "earlier"));
        if (kind == u"file"_s) {
            QVERIFY(write(u"out/.sonavel-manifest.json"_s, bytes));
        } else if (kind == u"folder"_s) {
            QVERIFY(QDir().mkpath(snapshot));
        } else {
            QVERIFY(write(u"elsewhere.json"_s, bytes));
            // "gone" is never created, so that link dangles; the other leads to the file just
            // written.
            QVERIFY(QFile::link(kind == u"link"_s ? m_dir->filePath(u"elsewhere.json"_s) : m_dir->filePath(u"gone"_s),
                                snapshot));
        }
        const ManifestEntry entry = entryFor(u"Sub/in.wav"_s, u"f1"_s);
        // Recording still works beside a damaged snapshot, because the entry goes into a journal.
        QCOMPARE(OutputManifest::record(root(), {entry}), std::nullopt);
        const OutputManifest damaged = OutputManifest::load(root());
        QVERIFY(damaged.damage().has_value());
        QVERIFY(!damaged.damage()->isEmpty());
        // The journals still count.
        QCOMPARE(damaged.recorded(u"Sub/in.wav"_s), entry);

        QCOMPARE(OutputManifest::setAsideDamaged(root()), u".sonavel-manifest.damaged-2.json"_s);
        const QFileInfo aside(root() + u"/.sonavel-manifest.damaged-2.json"_s);
        // exists() follows links and is false for a dangling one, so the link itself has to be
        // asked for as well.
        QVERIFY(aside.exists() || aside.isSymLink());
        // The snapshot must keep its kind when set aside: a folder stays a folder and a link stays
        // a link, not a copy of its target.
        QCOMPARE(aside.isDir(), kind == u"folder"_s);
        QCOMPARE(aside.isSymLink(), kind == u"dangling"_s || kind == u"link"_s);
        if (kind == u"file"_s) {
            QFile file(aside.filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), bytes);
        }
        QFile earlier(root() + u"/.sonavel-manifest.damaged-1.json"_s);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
        // The linked file itself is left alone.
        if (kind == u"link"_s) {
            QFile target(m_dir->filePath(u"elsewhere.json"_s));
            QVERIFY(target.open(QIODevice::ReadOnly));
            QCOMPARE(target.readAll(), bytes);
        }
        const OutputManifest afresh = OutputManifest::load(root());
        // There is no snapshot now, which is not damage, and the entry is still found through its
        // journal.
        QCOMPARE(afresh.damage(), std::nullopt);
        QCOMPARE(afresh.recorded(u"Sub/in.wav"_s), entry);
    }

    void claims_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<int>("ageHours");
        QTest::addColumn<RunRecord::Claim>("claim");
        const QString host = HostProcess::hostTag();
        QTest::newRow("unclaimed") << QString() << 0 << RunRecord::Claim::taken;
        // The parent of the test is a process that is running and is not this one, so its claim
        // has to be respected.
        QTest::newRow("a live process here")
            << host + u'-' + QString::number(::getppid()) << 0 << RunRecord::Claim::heldElsewhere;
        QTest::newRow("a process here that is gone") << host + u"-5000001"_s << 0 << RunRecord::Claim::taken;
        // A process on another host cannot be looked up from here, so age decides: one hour old is
        // still held, 25 hours old may be taken over.
        QTest::newRow("another host") << u"elsewhere.example-12"_s << 1 << RunRecord::Claim::heldElsewhere;
        QTest::newRow("another host, a day old") << u"elsewhere.example-12"_s << 25 << RunRecord::Claim::taken;
        // An owner that cannot be parsed is treated as alive, so a fresh claim is not taken away
        // by mistake.
        QTest::newRow("unreadable owner") << u"garbage"_s << 0 << RunRecord::Claim::heldElsewhere;
    }
    void claims()
    {
        QFETCH(QString, owner);
        QFETCH(int, ageHours);
        QFETCH(RunRecord::Claim, claim);
        RunRecord record(root(), true);
        // claimPath(), claim() and release() must be given the same key, or they would act on
        // different files.
        const QString key = u"Sub\n/src/in.wav\nf1"_s;
        QVERIFY(QDir(root()).mkpath(u".sonavel-manifest.d"_s));
        const QString path = record.claimPath(key);
        if (!owner.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The owner stands on the first line and the source on the second.
            file.write((owner + u"\n/src/in.wav\n"_s).toUtf8());
            file.close();
            // Opened again because writing sets the modification time; the age is set only after
            // the last write. 25 hours means 90000 seconds back.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * ageHours),
                                     QFileDevice::FileModificationTime));
        }
        QCOMPARE(record.claim(key, u"/src/in.wav"_s), claim);
        if (claim == RunRecord::Claim::taken) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The file must now name this process, also where it held a dead or outdated owner
            // before.
            QVERIFY(file.readAll().startsWith((HostProcess::ownerTag() + u'\n').toUtf8()));
            record.release(key);
            QVERIFY(!QFileInfo::exists(path));
        } else {
            // A refused claim leaves the other owner's file in place.
            QVERIFY(QFileInfo::exists(path));
        }
    }

    void recordPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isRecord");
        QTest::newRow("snapshot") << u".sonavel-manifest.json"_s << true;
        QTest::newRow("lock") << u".sonavel-manifest.json.lock"_s << true;
        QTest::newRow("journal") << u".sonavel-manifest.d/host-1-00000001.jsonl"_s << true;
        // Anything inside the journal folder belongs to the record, whatever its extension.
        QTest::newRow("in the journal folder") << u".sonavel-manifest.d/report.csv"_s << true;
        QTest::newRow("damaged copy") << u".sonavel-manifest.damaged-3.json"_s << true;
        QTest::newRow("an output") << u"Sub/in.wav"_s << false;
        // Record files lie directly at the root, so the same name in a sub-folder is an ordinary
        // file.
        QTest::newRow("a like name below") << u"Sub/.sonavel-manifest.json"_s << false;
    }
    void recordPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, isRecord);
        QCOMPARE(OutputManifest::isRecordPath(path), isRecord);
    }

    // Every form of a line reads as JSON would read it: the lines this program writes, with or without characters
    // that need escapes, and lines written by hand.
    void journalLinesReadAlike_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QList<ManifestEntry>>("read");

        const ManifestEntry plain{u"Sub/a.wav"_s, u"/src/a.wav"_s, 10, 1797622597276184284, u"f1"_s, 20, 7};
        const ManifestEntry russian{u"Сведение/трек 2.wav"_s, u"/записи/трек.wav"_s, 1, 2, u"f1"_s, 3, 4};
        const ManifestEntry escaped{u"a \"b\"\\c.wav"_s, u"/src/\ttab.wav"_s, 1, 2, u"f1"_s, 3, 4};
        QTest::newRow("as written") << plain.toJsonLine() << QList{plain};
        QTest::newRow("as written, Russian names") << russian.toJsonLine() << QList{russian};
        QTest::newRow("as written, with escapes") << escaped.toJsonLine() << QList{escaped};
        QTest::newRow("by hand, other order and spaces")
            << QByteArray("{ \"source\": \"/src/a.wav\", \"output\": \"Sub/a.wav\", \"fingerprint\": \"f1\", "
                          "\"sourceSize\": \"10\", \"sourceModified\": \"1797622597276184284\", "
                          "\"outputSize\": \"20\", \"outputModified\": \"7\" }")
            << QList{plain};
        QByteArray extra = plain.toJsonLine();
        extra.replace("}", ",\"zone\":\"x\"}");
        QTest::newRow("a key more") << extra << QList{plain};
        QByteArray number = plain.toJsonLine();
        number.replace("\"sourceSize\":\"10\"", "\"sourceSize\":10");
        QTest::newRow("a size as a JSON number") << number << QList<ManifestEntry>{};
        QByteArray letters = plain.toJsonLine();
        letters.replace("\"outputSize\":\"20\"", "\"outputSize\":\"2O\"");
        QTest::newRow("a size that is no number") << letters << QList<ManifestEntry>{};
        ManifestEntry unnamed = plain;
        unnamed.fingerprint.clear();
        QTest::newRow("no fingerprint") << unnamed.toJsonLine() << QList<ManifestEntry>{};
    }

    void journalLinesReadAlike()
    {
        QFETCH(QByteArray, line);
        QFETCH(QList<ManifestEntry>, read);
        QVERIFY(QDir(root()).mkpath(u".sonavel-manifest.d"_s));
        QVERIFY(write(u"out/.sonavel-manifest.d/host-1-00000001.jsonl"_s, line + '\n'));
        QCOMPARE(OutputManifest::load(root()).entries().values(), read);
    }

    void upToDate_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("fingerprint");
        QTest::addColumn<bool>("upToDate");
        QTest::newRow("as recorded") << QString() << u"Sub"_s << u"f1"_s << true;
        QTest::newRow("other settings") << QString() << u"Sub"_s << u"f2"_s << false;
        // The recorded output is in Sub, so a run that would write straight to the root has
        // nothing up to date.
        QTest::newRow("other folder") << QString() << QString() << u"f1"_s << false;
        // Only the time changes and the size stays at 6 bytes, so comparing sizes would not be
        // enough.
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
        // Recorded before the change below, so the entry holds the stamps of the untouched files.
        QCOMPARE(OutputManifest::record(root(), {entryFor(u"Sub/in.wav"_s, u"f1"_s)}), std::nullopt);
        // Takes what follows the first space: "write out/Sub/in.wav" gives "out/Sub/in.wav". For
        // an empty change no branch below uses the target.
        const QString target = m_dir->filePath(change.section(u' ', 1));
        if (change.startsWith(u"touch"_s)) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // A full minute back differs clearly even where the file system keeps coarse times.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        } else if (change.startsWith(u"write"_s)) {
            // 28 bytes replace the 6 of the source or the 8 of the output, so the size differs
            // even if both writes fall on the same time stamp.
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
        // A missing parent folder or a short write gives false, which callers check with QVERIFY.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    ManifestEntry entryFor(const QString& output, const QString& fingerprint) const
    {
        // Both stamps are used below without a check, so in.wav and the given output must exist
        // before this is called.
        const auto source = SourceStamp::of(m_dir->filePath(u"in.wav"_s));
        const auto written = SourceStamp::of(QDir(root()).filePath(output));
        return {output,        m_dir->filePath(u"in.wav"_s), source->size, source->modifiedNanoseconds, fingerprint,
                written->size, written->modifiedNanoseconds};
    }

    // Held by pointer so that init() can swap in a new directory for each row.
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestOutputManifest)
#include "tst_outputmanifest.moc"
