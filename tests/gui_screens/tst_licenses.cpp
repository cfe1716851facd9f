#include "TestLanguage.h"

#include "base/AppPaths.h"
#include "controller/BuildInfo.h"
#include "model/LicenseInfo.h"
#include "views/sheets/AboutView.h"
#include "views/sheets/LicensesView.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

// The tests take the result to be in display order. The pointers are good only as long as the
// sheet keeps its cards.
QList<QFrame*> cards(const QWidget& sheet)
{
    return sheet.findChildren<QFrame*>(QStringLiteral("licenseCard"));
}

// The card must hold a label with this object name; the result of the search is used directly.
QString cardText(QFrame* card, const char* name)
{
    return card->findChild<QLabel*>(QLatin1String(name))->text();
}

QPushButton* toggleOf(QFrame* card)
{
    return card->findChild<QPushButton*>(QStringLiteral("licenseToggle"));
}

// Null while the card is closed, and also when it is open but its text could not be read. The
// tests use that null as the sign that no text is shown.
QPlainTextEdit* wellOf(QFrame* card)
{
    return card->findChild<QPlainTextEdit*>(QStringLiteral("licenseWell"));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Catches a short write. The file is closed when the function returns, so a sheet made
    // afterwards reads all of the bytes.
    QCOMPARE(file.write(bytes), bytes.size());
}

// "0.1.0 (1)" in a build without version settings.
QString appVersionLine()
{
    return BuildInfo::appVersion() + QStringLiteral(" (") + BuildInfo::buildNumber() + QStringLiteral(")");
}

} // namespace

class TestLicenses : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void builtInListNamesWhatIsShipped();
    void sheetListsEveryCardInOrder();
    void oneLicenseOpenAtATime();
    void unreadableTextShowsNoWell_data();
    void unreadableTextShowsNoWell();
    void buildPlacesTheLicenceTexts();
    void aboutShowsVersionAndCloses();
    void doneClosesTheSheet();
    void russianTexts();

private:
    // Holds the settings file of the shared language manager.
    QTemporaryDir m_settingsDir;
    // Short texts under the real file names, each different, so a card that opened another card's
    // file would be noticed.
    QTemporaryDir m_resources;
};

void TestLicenses::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    QVERIFY(m_resources.isValid());
    installTestLanguage(m_settingsDir);
    // The name of the FFmpeg text depends on how the libraries were built, so it is taken from the
    // entry; the other names are fixed. Sonavel gets no file here, as no test opens its card from
    // this folder.
    writeFile(m_resources.filePath(*BuildInfo::builtInLicenses().at(0).licenseFileName + QStringLiteral(".txt")),
              "FFMPEG LICENCE TEXT\nsecond line\n");
    writeFile(m_resources.filePath(QStringLiteral("LAME-LGPL.txt")), "LAME LICENCE TEXT\n");
    writeFile(m_resources.filePath(QStringLiteral("libebur128-MIT.txt")), "EBUR128 LICENCE TEXT\n");
    writeFile(m_resources.filePath(QStringLiteral("TagLib-LGPL.txt")), "TAGLIB LICENCE TEXT\n");
}

void TestLicenses::init()
{
    LanguageManager::shared().setSelection(AppLanguage::en);
}

void TestLicenses::builtInListNamesWhatIsShipped()
{
    const QList<LicenseInfo>& entries = BuildInfo::builtInLicenses();
    QCOMPARE(entries.size(), 5);
    // Kept for the run: the same ids on every use.
    QCOMPARE(BuildInfo::builtInLicenses().at(0).id, entries.at(0).id);

    // The FFmpeg card describes the libraries the engine links, not a fixed text. The ffmpeg program
    // comes from the same Debian build, so its banner is an independent account of them.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral(SONAVEL_TEST_FFMPEG), {QStringLiteral("-version")});
    QVERIFY(ffmpeg.waitForFinished(10000));
    const QString banner = QString::fromUtf8(ffmpeg.readAllStandardOutput());
    const QString version = banner.section(QLatin1Char(' '), 2, 2);
    QVERIFY(!version.isEmpty());
    // These two configure flags settle the licence: the first selects GPL over LGPL, the second
    // raises either one to version 3.
    const bool gpl = banner.contains(QStringLiteral(" --enable-gpl"));
    const bool version3 = banner.contains(QStringLiteral(" --enable-version3"));

    const LicenseInfo& ffmpegEntry = entries.at(0);
    QCOMPARE(ffmpegEntry.name, QStringLiteral("FFmpeg"));
    // Only the start is compared, because the entry's version goes on to name the kind of build.
    QVERIFY2(ffmpegEntry.version.startsWith(version), qPrintable(ffmpegEntry.version));
    // Just one of the two wordings may appear. "LGPL build" would not do for an LGPL build,
    // because it contains "GPL build" and the first check would then find it.
    QCOMPARE(ffmpegEntry.version.contains(QStringLiteral("GPL build")), gpl);
    QCOMPARE(ffmpegEntry.version.contains(QStringLiteral("LGPL")), !gpl);
    // Not tied to gpl: the summary has to mention the flag for either kind of build.
    QVERIFY(ffmpegEntry.summary.contains(QStringLiteral("--enable-gpl")));
    for (const char* library : {"libavformat", "libavcodec", "libswresample", "libavutil"}) {
        QVERIFY2(ffmpegEntry.summary.contains(QLatin1String(library)), library);
    }
    // The resource is named after the licence the build is under.
    const QString licenceFile = gpl ? (version3 ? QStringLiteral("FFmpeg-GPLv3") : QStringLiteral("FFmpeg-GPLv2"))
                                    : (version3 ? QStringLiteral("FFmpeg-LGPLv3") : QStringLiteral("FFmpeg-LGPLv2.1"));
    // Both flags give FFmpeg-GPLv3, the first alone FFmpeg-GPLv2, the second alone FFmpeg-LGPLv3,
    // and neither FFmpeg-LGPLv2.1.
    QCOMPARE(ffmpegEntry.licenseFileName, std::optional<QString>(licenceFile));

    const LicenseInfo& lame = entries.at(1);
    QCOMPARE(lame.name, QStringLiteral("LAME"));
    QVERIFY(lame.summary.contains(QStringLiteral("libmp3lame")));
    QVERIFY(!lame.version.isEmpty());
    QCOMPARE(lame.licenseFileName, std::optional<QString>(QStringLiteral("LAME-LGPL")));

    // The meter's library, in the version Debian installed.
    QProcess dpkg;
    // This format prints the version alone, with no newline, so the output can be compared without
    // trimming.
    dpkg.start(QStringLiteral("dpkg-query"),
               {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), QStringLiteral("libebur128-1")});
    const LicenseInfo& ebur128 = entries.at(2);
    QCOMPARE(ebur128.name, QStringLiteral("libebur128"));
    // Where dpkg-query or the package is absent, only the version comparison is left out; the rest
    // of the entry is still checked.
    if (dpkg.waitForFinished(10000) && dpkg.exitCode() == 0) {
        QCOMPARE(ebur128.version, QString::fromUtf8(dpkg.readAllStandardOutput()));
    }
    QVERIFY(ebur128.summary.contains(QStringLiteral("MIT")));
    QCOMPARE(ebur128.licenseFileName, std::optional<QString>(QStringLiteral("libebur128-MIT")));

    QProcess tagDpkg;
    tagDpkg.start(QStringLiteral("dpkg-query"),
                  {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), QStringLiteral("libtag1v5")});
    const LicenseInfo& taglib = entries.at(3);
    QCOMPARE(taglib.name, QStringLiteral("TagLib"));
    if (tagDpkg.waitForFinished(10000) && tagDpkg.exitCode() == 0) {
        QCOMPARE(taglib.version, QString::fromUtf8(tagDpkg.readAllStandardOutput()));
    }
    QVERIFY(taglib.summary.contains(QStringLiteral("LGPL 2.1")));
    QCOMPARE(taglib.licenseFileName, std::optional<QString>(QStringLiteral("TagLib-LGPL")));

    const LicenseInfo& app = entries.at(4);
    QCOMPARE(app.name, QStringLiteral("Sonavel"));
    QCOMPARE(app.version, appVersionLine());
    QCOMPARE(app.licenseFileName, std::optional<QString>(QStringLiteral("Sonavel-GPL")));
    QVERIFY(app.summary.contains(QStringLiteral("GPL v2 or later")));
}

void TestLicenses::sheetListsEveryCardInOrder()
{
    LicensesView sheet(BuildInfo::builtInLicenses(), m_resources.path());
    sheet.show();
    QCOMPARE(sheet.windowModality(), Qt::WindowModal);
    const QList<QFrame*> all = cards(sheet);
    QCOMPARE(all.size(), 5);
    QCOMPARE(cardText(all[0], "licenseName"), QStringLiteral("FFmpeg"));
    QCOMPARE(cardText(all[1], "licenseName"), QStringLiteral("LAME"));
    QCOMPARE(cardText(all[2], "licenseName"), QStringLiteral("libebur128"));
    QCOMPARE(cardText(all[3], "licenseName"), QStringLiteral("TagLib"));
    QCOMPARE(cardText(all[4], "licenseName"), QStringLiteral("Sonavel"));
    QCOMPARE(cardText(all[4], "licenseVersion"), appVersionLine());
    // Compared with the entry instead of a fixed text, as the FFmpeg wording depends on the build.
    QCOMPARE(cardText(all[0], "licenseSummary"), BuildInfo::builtInLicenses().at(0).summary);
    QVERIFY(toggleOf(all[0]));
    QVERIFY(toggleOf(all[1]));
    QVERIFY(toggleOf(all[2]));
    QVERIFY(toggleOf(all[3]));
    // Sonavel has its toggle too, although its text is not in this folder: the button does not
    // depend on the file being there.
    QVERIFY(toggleOf(all[4]));
    for (QFrame* card : all) {
        // A well exists only in an open card, and the sheet starts with all of them closed.
        QVERIFY(!wellOf(card));
    }
    QCOMPARE(sheet.expandedID(), std::nullopt);
}

void TestLicenses::oneLicenseOpenAtATime()
{
    LicensesView sheet(BuildInfo::builtInLicenses(), m_resources.path());
    sheet.show();
    // Fetched once and used after every click, so opening and closing must change the cards in
    // place. Cards built anew would leave these pointers dangling.
    const QList<QFrame*> all = cards(sheet);

    QTest::mouseClick(toggleOf(all[0]), Qt::LeftButton);
    QCOMPARE(toggleOf(all[0])->text(), QStringLiteral("Hide license"));
    QVERIFY(wellOf(all[0]));
    QCOMPARE(wellOf(all[0])->toPlainText(), QStringLiteral("FFMPEG LICENCE TEXT\nsecond line\n"));
    QVERIFY(wellOf(all[0])->isReadOnly());
    // The text is only two lines long and still gets the full 160 pixels.
    QCOMPARE(wellOf(all[0])->height(), 160);
    // The id comes from a fresh call to builtInLicenses(), so this also relies on the ids staying
    // the same between calls.
    QCOMPARE(sheet.expandedID(), std::optional<QUuid>(BuildInfo::builtInLicenses().at(0).id));

    // Opening LAME closes FFmpeg.
    QTest::mouseClick(toggleOf(all[1]), Qt::LeftButton);
    QCOMPARE(toggleOf(all[0])->text(), QStringLiteral("View license"));
    QVERIFY(!wellOf(all[0]));
    QCOMPARE(toggleOf(all[1])->text(), QStringLiteral("Hide license"));
    QCOMPARE(wellOf(all[1])->toPlainText(), QStringLiteral("LAME LICENCE TEXT\n"));

    // And libebur128 closes LAME.
    QTest::mouseClick(toggleOf(all[2]), Qt::LeftButton);
    QVERIFY(!wellOf(all[1]));
    QCOMPARE(wellOf(all[2])->toPlainText(), QStringLiteral("EBUR128 LICENCE TEXT\n"));
    // Opens LAME again, which the click on libebur128 had closed, so that the next click meets an
    // open card.
    QTest::mouseClick(toggleOf(all[1]), Qt::LeftButton);

    // Pressing the open one closes it.
    QTest::mouseClick(toggleOf(all[1]), Qt::LeftButton);
    QCOMPARE(toggleOf(all[1])->text(), QStringLiteral("View license"));
    QVERIFY(!wellOf(all[1]));
    QCOMPARE(sheet.expandedID(), std::nullopt);
}

void TestLicenses::unreadableTextShowsNoWell_data()
{
    // The first two columns say whether the LAME file exists and what it holds; the third, whether
    // opening the card shows a text field.
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("wellShown");

    QTest::newRow("readable") << true << QByteArray("Übersetzung — ok\n") << true;
    QTest::newRow("missing") << false << QByteArray() << false;
    // The bytes ff and fe occur in no valid UTF-8. The text around them is readable, so a few bad
    // bytes are enough to withhold all of it.
    QTest::newRow("not UTF-8") << true << QByteArray("bad \xff\xfe\x80 bytes") << false;
    // An empty file can be read, so it shows an empty well; only a missing or undecodable one
    // shows none.
    QTest::newRow("empty file") << true << QByteArray() << true;
}

void TestLicenses::unreadableTextShowsNoWell()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, wellShown);

    // A new folder for each row, because m_resources already has a LAME text and the missing row
    // needs a folder without one.
    QTemporaryDir resources;
    if (present) {
        writeFile(resources.filePath(QStringLiteral("LAME-LGPL.txt")), bytes);
    }
    LicensesView sheet(BuildInfo::builtInLicenses(), resources.path());
    sheet.show();
    QFrame* lame = cards(sheet).at(1);

    QTest::mouseClick(toggleOf(lame), Qt::LeftButton);
    // The card counts as open even when its text cannot be read: the label changes and only the
    // well is absent. The second click below therefore closes it in each row.
    QCOMPARE(toggleOf(lame)->text(), QStringLiteral("Hide license"));
    QCOMPARE(wellOf(lame) != nullptr, wellShown);
    if (wellShown) {
        QCOMPARE(wellOf(lame)->toPlainText(), QString::fromUtf8(bytes));
    }
    QTest::mouseClick(toggleOf(lame), Qt::LeftButton);
    QCOMPARE(toggleOf(lame)->text(), QStringLiteral("View license"));
    QVERIFY(!wellOf(lame));
}

void TestLicenses::buildPlacesTheLicenceTexts()
{
    // Debian keeps the common licence texts here; on a system without them the test is skipped,
    // not failed.
    if (!QFile::exists(QStringLiteral("/usr/share/common-licenses/LGPL-2"))) {
        QSKIP("no common licence texts on this system");
    }
    // The build copies the texts into the resource folder.
    const QList<LicenseInfo>& entries = BuildInfo::builtInLicenses();
    // Read from the application's own resource folder, not from m_resources, so these are the
    // texts the user gets. An empty optional means there is no text to show.
    const std::optional<QString> ffmpegText = entries.at(0).fullText(AppPaths::path());
    const std::optional<QString> lameText = entries.at(1).fullText(AppPaths::path());
    QVERIFY(ffmpegText);
    QVERIFY(lameText);
    if (QFile::exists(QStringLiteral("/usr/share/doc/libebur128-1/copyright"))) {
        const std::optional<QString> ebur128Text = entries.at(2).fullText(AppPaths::path());
        QVERIFY(ebur128Text);
        QVERIFY(ebur128Text->contains(QStringLiteral("Permission is hereby granted, free of charge")));
    }
    // The text is the licence the card names: "GPL v2 or later" opens version 2, not 3.
    const QString& summary = entries.at(0).summary;
    const QString& name = *entries.at(0).licenseFileName;
    // "FFmpeg-LGPLv3" does not start with "FFmpeg-GPL", so the prefix keeps the two families
    // apart.
    const bool gpl = name.startsWith(QStringLiteral("FFmpeg-GPL"));
    QVERIFY(ffmpegText->contains(gpl ? QStringLiteral("GNU GENERAL PUBLIC LICENSE")
                                     : QStringLiteral("GNU LESSER GENERAL PUBLIC LICENSE")));
    // Three cases: a summary with "GPL v2 or later" needs the version 2 file; otherwise a name
    // ending in v3, FFmpeg-GPLv3 or FFmpeg-LGPLv3, needs a version 3 text; FFmpeg-LGPLv2.1 is left
    // for the last branch.
    if (summary.contains(QStringLiteral("GPL v2 or later"))) {
        QCOMPARE(name, QStringLiteral("FFmpeg-GPLv2"));
        QVERIFY(ffmpegText->contains(QStringLiteral("Version 2, June 1991")));
        QVERIFY(!ffmpegText->contains(QStringLiteral("Version 3")));
    } else if (name.endsWith(QStringLiteral("v3"))) {
        QVERIFY(ffmpegText->contains(QStringLiteral("Version 3")));
    } else {
        QVERIFY(ffmpegText->contains(QStringLiteral("Version 2.1")));
    }
    // Version 2 of the LGPL is titled "Library"; "Lesser" came with 2.1, which is why LAME and
    // TagLib are checked for different titles.
    QVERIFY(lameText->contains(QStringLiteral("GNU LIBRARY GENERAL PUBLIC LICENSE")));
    // Sonavel's own: the GPL 2 with its "or later" line first.
    const std::optional<QString> taglibText = entries.at(3).fullText(AppPaths::path());
    QVERIFY(taglibText);
    QVERIFY(taglibText->contains(QStringLiteral("GNU LESSER GENERAL PUBLIC LICENSE")));
    QVERIFY(taglibText->contains(QStringLiteral("Version 2.1")));
    const std::optional<QString> appText = entries.at(4).fullText(AppPaths::path());
    QVERIFY(appText);
    // The notice has to open the file, with the full licence text after it, so that the reader
    // meets the "or later" grant first.
    QVERIFY(appText->startsWith(QStringLiteral("Sonavel is free software")));
    QVERIFY(appText->contains(QStringLiteral("or (at your option) any later version")));
    QVERIFY(appText->contains(QStringLiteral("Version 2, June 1991")));
}

void TestLicenses::aboutShowsVersionAndCloses()
{
    AboutView about;
    about.show();
    QCOMPARE(about.windowModality(), Qt::WindowModal);
    QCOMPARE(about.findChild<QLabel*>(QStringLiteral("aboutName"))->text(), QStringLiteral("Sonavel"));
    QCOMPARE(about.findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(),
             QStringLiteral("Version ") + appVersionLine());
    auto* close = about.findChild<QPushButton*>(QStringLiteral("aboutCloseButton"));
    QCOMPARE(close->text(), QStringLiteral("Close"));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(!about.isVisible());
    // The button ends the dialog as accepted, not as rejected. The cast is there because result()
    // returns an int and QCOMPARE wants the same type on both sides.
    QCOMPARE(about.result(), int(QDialog::Accepted));
}

void TestLicenses::doneClosesTheSheet()
{
    LicensesView sheet(BuildInfo::builtInLicenses(), m_resources.path());
    sheet.show();
    auto* done = sheet.findChild<QPushButton*>(QStringLiteral("licensesDoneButton"));
    QCOMPARE(done->text(), QStringLiteral("Done"));
    QTest::mouseClick(done, Qt::LeftButton);
    QVERIFY(!sheet.isVisible());
}

void TestLicenses::russianTexts()
{
    // Switched before the sheet is made, so its texts are Russian from the start; changing the
    // language of an open sheet is not covered here.
    LanguageManager::shared().setSelection(AppLanguage::ru);

    LicensesView sheet(BuildInfo::builtInLicenses(), m_resources.path());
    sheet.show();
    QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("licensesTitle"))->text(), QStringLiteral("Лицензии"));
    QCOMPARE(sheet.findChild<QPushButton*>(QStringLiteral("licensesDoneButton"))->text(), QStringLiteral("Готово"));
    QFrame* ffmpeg = cards(sheet).at(0);
    QCOMPARE(toggleOf(ffmpeg)->text(), QStringLiteral("Показать лицензию"));
    QTest::mouseClick(toggleOf(ffmpeg), Qt::LeftButton);
    QCOMPARE(toggleOf(ffmpeg)->text(), QStringLiteral("Скрыть лицензию"));
    // Names and versions stay as they are; every summary is told in Russian.
    QCOMPARE(cardText(ffmpeg, "licenseName"), QStringLiteral("FFmpeg"));
    // Four Cyrillic letters in a row mean a real word, not a stray letter.
    static const QRegularExpression cyrillic(QStringLiteral("[а-яА-Я]{4}"));
    // Names such as FFmpeg may stay in Latin letters, so only short English words give away an
    // untranslated summary. The \b on both sides makes them whole words: "under the GPL" is
    // caught, while "libavformat" passes although it contains "for".
    static const QRegularExpression englishWords(QStringLiteral("\\b(the|and|under|for|of)\\b"));
    const QList<QFrame*> all = cards(sheet);
    for (int i = 0; i < all.size(); ++i) {
        const QString summary = cardText(all[i], "licenseSummary");
        // The same index is used for the card and the entry, so this also checks that the sheet
        // keeps the list's order.
        QCOMPARE(summary, BuildInfo::builtInLicenses().at(i).summaryRussian);
        QVERIFY2(summary.contains(cyrillic) && !summary.contains(englishWords), qPrintable(summary));
    }

    // Never shown: the texts are already in place once the box is constructed.
    AboutView about;
    QCOMPARE(about.findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(),
             QStringLiteral("Версия ") + appVersionLine());
    QCOMPARE(about.findChild<QPushButton*>(QStringLiteral("aboutCloseButton"))->text(), QStringLiteral("Закрыть"));
}

QTEST_MAIN(TestLicenses)
#include "tst_licenses.moc"
