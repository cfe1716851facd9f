#include "cli/ConsoleWriter.h"

#include <QTest>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Everything written to `file` so far.
QByteArray contents(std::FILE* file)
{
    std::fflush(file);
    const long end = std::ftell(file);
    QByteArray bytes(end, '\0');
    std::rewind(file);
    const size_t read = std::fread(bytes.data(), 1, size_t(end), file);
    std::fseek(file, 0, SEEK_END);
    return bytes.left(qsizetype(read));
}

} // namespace

// Lines held back go out in the order they were printed, results, messages and JSON alike.
class TestConsoleWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void heldLinesKeepTheirOrder_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("English") << u"a.wav → out/a.wav: Up to date"_s << u"[1/2] a.wav: Up to date"_s;
        QTest::newRow("Russian") << u"трек.wav → out/трек.wav: Актуален"_s << u"[1/2] трек.wav: Актуален"_s;
    }

    void heldLinesKeepTheirOrder()
    {
        QFETCH(QString, result);
        QFETCH(QString, message);
        // One file for both streams, as a terminal or `2>&1` shows them.
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
        QVERIFY(file);
        const QByteArray expected =
            message.toUtf8() + "\n{\"n\":1}\n" + result.toUtf8() + '\n' + message.toUtf8() + '\n';
        {
            ConsoleWriter console(file.get(), file.get());
            console.hold();
            console.printMessage(message);
            console.printJson("{\"n\":1}");
            console.printResult(result);
            console.printMessage(message);
            QCOMPARE(contents(file.get()), QByteArray());
            console.release();
            QCOMPARE(contents(file.get()), expected);

            // Held until the event loop is idle again.
            console.holdUntilIdle();
            console.printResult(result);
            QCOMPARE(contents(file.get()), expected);
            QTRY_COMPARE(contents(file.get()), expected + result.toUtf8() + '\n');

            // A writer that goes sends what it still holds.
            console.holdUntilIdle();
            console.printMessage(message);
        }
        QCOMPARE(contents(file.get()), expected + result.toUtf8() + '\n' + message.toUtf8() + '\n');
    }
};

QTEST_GUILESS_MAIN(TestConsoleWriter)
#include "tst_console_writer.moc"
