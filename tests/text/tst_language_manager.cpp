/*
 * Checks how a language manager settles on a language from a stored value and a list of system
 * languages, and when it writes to its settings file. QtTest calls init() before every test
 * function and every data row, so each case starts with a settings file that does not exist yet.
 * The tests act on that file from two sides: through the manager, and past it through store() and
 * storedValue(), which open settings objects of their own.
 */
#include "text/AppLanguage.h"
#include "text/LanguageManager.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Lets the enum travel inside a QVariant, which the data columns and the recorded signal arguments
// both need.
Q_DECLARE_METATYPE(AppLanguage)

class TestLanguageManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void languageRule_data();
    void languageRule();
    void startUpWritesNothing();
    void choosingWritesRawValueEveryTime();
    void choiceSurvivesRestart();
    void badValueStaysUntilNextWrite();
    void sharedInstanceDecidesTexts();

private:
    QString settingsFile() const { return m_dir->filePath(QStringLiteral("settings.ini")); }
    // QSettings objects on one file in one process share their data, so this sees a manager's
    // write at once. A missing key gives an invalid QVariant, which is how a test tells "never
    // written" from any written value.
    QVariant storedValue() const { return QSettings(settingsFile(), QSettings::IniFormat).value(LanguageManager::key); }
    void store(const QVariant& value) const
    {
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(LanguageManager::key, value);
    }

    // Held by pointer so that init() can replace it; dropping the old QTemporaryDir deletes its
    // folder with the settings file in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLanguageManager::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestLanguageManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failure here makes QtTest skip the test function that would have followed.
    QVERIFY(m_dir->isValid());
}

// systemIsRussian is about the system list alone, russian about the language in effect. They part
// when a choice is stored: "ru stored, English system" expects false and true.
void TestLanguageManager::languageRule_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<AppLanguage>("selection");
    QTest::addColumn<bool>("systemIsRussian");
    QTest::addColumn<bool>("russian");

    const QStringList ruFirst{QStringLiteral("ru-RU"), QStringLiteral("en-US")};
    const QStringList enFirst{QStringLiteral("en-GB"), QStringLiteral("ru-RU")};
    // Invalid, so languageRule() leaves the key out of the file. That differs from the row with an
    // empty text, which does get written.
    const QVariant none;

    QTest::newRow("nothing stored, ru-RU first") << none << ruFirst << AppLanguage::system << true << true;
    QTest::newRow("nothing stored, en-GB first") << none << enFirst << AppLanguage::system << false << false;
    QTest::newRow("nothing stored, empty list") << none << QStringList{} << AppLanguage::system << false << false;
    // The system entry counts as Russian in upper case and with an underscore too.
    QTest::newRow("nothing stored, upper-case RU")
        << none << QStringList{QStringLiteral("RU_RU")} << AppLanguage::system << true << true;
    QTest::newRow("nothing stored, bare ru")
        << none << QStringList{QStringLiteral("ru")} << AppLanguage::system << true << true;
    // Only the first system language decides: the ru-RU in second place does not make the system
    // Russian.
    QTest::newRow("nothing stored, uk first") << none << QStringList{QStringLiteral("uk-UA"), QStringLiteral("ru-RU")}
                                              << AppLanguage::system << false << false;
    QTest::newRow("system stored, ru-RU first")
        << QVariant(QStringLiteral("system")) << ruFirst << AppLanguage::system << true << true;
    QTest::newRow("ru stored, English system")
        << QVariant(QStringLiteral("ru")) << enFirst << AppLanguage::ru << false << true;
    QTest::newRow("en stored, Russian system")
        << QVariant(QStringLiteral("en")) << ruFirst << AppLanguage::en << true << false;
    QTest::newRow("de stored is system") << QVariant(QStringLiteral("de")) << ruFirst << AppLanguage::system << true
                                         << true;
    // Stored values are matched by exact case, unlike the system list; "EN" falls back to system,
    // and the Russian list then gives Russian.
    QTest::newRow("EN stored is not en") << QVariant(QStringLiteral("EN")) << ruFirst << AppLanguage::system << true
                                         << true;
    QTest::newRow("empty text stored") << QVariant(QString()) << enFirst << AppLanguage::system << false << false;
    // The system is English here and in the next row, so taking the stored "ru" as a choice would
    // show up as Russian.
    QTest::newRow("bytes stored are not text")
        << QVariant(QByteArray("ru")) << enFirst << AppLanguage::system << false << false;
    QTest::newRow("list stored is not text") << QVariant(QStringList{QStringLiteral("ru"), QStringLiteral("en")})
                                             << enFirst << AppLanguage::system << false << false;
}

void TestLanguageManager::languageRule()
{
    QFETCH(QVariant, stored);
    QFETCH(QStringList, system);
    QFETCH(AppLanguage, selection);
    QFETCH(bool, systemIsRussian);
    QFETCH(bool, russian);

    if (stored.isValid()) {
        store(stored);
    }
    // Made after the store, so the value is already in the file when the manager is constructed.
    const LanguageManager manager(settingsFile(), system);
    QCOMPARE(manager.selection(), selection);
    QCOMPARE(manager.systemIsRussian(), systemIsRussian);
    QCOMPARE(manager.isRussian(), russian);
}

void TestLanguageManager::startUpWritesNothing()
{
    const LanguageManager manager(settingsFile(), {QStringLiteral("ru-RU")});
    QCOMPARE(manager.selection(), AppLanguage::system);
    // Choosing system explicitly would store the text "system"; merely starting with it must leave
    // the key absent.
    QVERIFY(!storedValue().isValid());
}

void TestLanguageManager::choosingWritesRawValueEveryTime()
{
    LanguageManager manager(settingsFile(), {QStringLiteral("ru-RU")});
    QSignalSpy before(&manager, &LanguageManager::selectionAboutToChange);
    QSignalSpy after(&manager, &LanguageManager::selectionChanged);

    manager.setSelection(AppLanguage::en);
    QCOMPARE(storedValue(), QVariant(QStringLiteral("en")));
    QVERIFY(!manager.isRussian());

    // Someone else changes the store; choosing the same language again must write it again.
    store(QStringLiteral("ru"));
    manager.setSelection(AppLanguage::en);
    QCOMPARE(storedValue(), QVariant(QStringLiteral("en")));
    // Two calls with the same language give two pairs of signals, so an unchanged choice is
    // neither skipped on disk nor silent.
    QCOMPARE(before.count(), 2);
    QCOMPARE(after.count(), 2);
    QCOMPARE(after.last().first().value<AppLanguage>(), AppLanguage::en);

    manager.setSelection(AppLanguage::system);
    QCOMPARE(storedValue(), QVariant(QStringLiteral("system")));
    // The system list is ru-RU, so going back to system turns the texts Russian again after the
    // explicit English.
    QVERIFY(manager.isRussian());
    // The signal sent before the change already carries the new choice: system here, while en was
    // still the old one.
    QCOMPARE(before.last().first().value<AppLanguage>(), AppLanguage::system);
}

void TestLanguageManager::choiceSurvivesRestart()
{
    {
        // The inner scope destroys the first manager before the second is made, so the choice can
        // pass between them only through the file.
        LanguageManager first(settingsFile(), {QStringLiteral("en-US")});
        first.setSelection(AppLanguage::ru);
    }
    // With an English system, Russian can come only from the stored choice.
    const LanguageManager second(settingsFile(), {QStringLiteral("en-US")});
    QCOMPARE(second.selection(), AppLanguage::ru);
    QVERIFY(second.isRussian());
}

void TestLanguageManager::badValueStaysUntilNextWrite()
{
    store(QStringLiteral("de"));
    LanguageManager manager(settingsFile(), {QStringLiteral("en-US")});
    QCOMPARE(manager.selection(), AppLanguage::system);
    // Reading "de" as system does not clean up the file; the unknown value stays until a choice
    // overwrites it.
    QCOMPARE(storedValue(), QVariant(QStringLiteral("de")));

    manager.setSelection(AppLanguage::ru);
    QCOMPARE(storedValue(), QVariant(QStringLiteral("ru")));
}

void TestLanguageManager::sharedInstanceDecidesTexts()
{
    // Nothing is stored in the fresh file, so the Russian texts below come from the bare "ru" in
    // the system list.
    LanguageManager::installShared(
        std::make_unique<LanguageManager>(settingsFile(), QStringList{QStringLiteral("ru")}));
    QCOMPARE(LanguageManager::pick(QStringLiteral("en"), QStringLiteral("ru")), QStringLiteral("ru"));
    QCOMPARE(AppLanguages::label(AppLanguage::system), QStringLiteral("Как в системе"));

    // The same calls now give English without a new install: the texts look up the shared
    // manager's choice at each call.
    LanguageManager::shared().setSelection(AppLanguage::en);
    QCOMPARE(LanguageManager::pick(QStringLiteral("en"), QStringLiteral("ru")), QStringLiteral("en"));
    QCOMPARE(AppLanguages::label(AppLanguage::system), QStringLiteral("System"));
}

QTEST_GUILESS_MAIN(TestLanguageManager)
#include "tst_language_manager.moc"
