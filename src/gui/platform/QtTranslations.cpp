#include "QtTranslations.h"

#include "text/LanguageManager.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QtTranslations::QtTranslations(QObject* parent)
    : QObject(parent)
    , m_translator(new QTranslator(this))
{
    connect(&LanguageManager::shared(), &LanguageManager::selectionChanged, this, &QtTranslations::follow);
    follow();
}

void QtTranslations::follow()
{
    const bool russian = LanguageManager::currentIsRussian();
    if (russian == m_loaded) {
        return;
    }
    if (!russian) {
        QCoreApplication::removeTranslator(m_translator);
        m_loaded = false;
        return;
    }
    // A missing catalogue leaves Qt's texts in English.
    if (m_translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(m_translator);
        m_loaded = true;
    }
}
