#pragma once

#include "text/AppLanguage.h"

#include <QObject>
#include <QStringList>

#include <memory>

// Holds the English/Russian choice and stores it. One shared instance serves
// the application; tests install their own with a private store and a chosen
// list of system languages.
class LanguageManager : public QObject {
    Q_OBJECT

public:
    static inline const QString key = QStringLiteral("sv.languageSelection");

    // `settingsFile` empty: the user's store. `preferredLanguages` is the
    // system's list, most preferred first.
    LanguageManager(const QString& settingsFile, const QStringList& preferredLanguages, QObject* parent = nullptr);

    static LanguageManager& shared();
    // Replaces the shared instance (tests only); the previous one is deleted.
    static void installShared(std::unique_ptr<LanguageManager> manager);

    AppLanguage selection() const { return m_selection; }
    void setSelection(AppLanguage selection);

    bool systemIsRussian() const { return m_systemIsRussian; }
    // The current-language rule.
    bool isRussian() const;

    static bool currentIsRussian() { return shared().isRussian(); }
    // The English or the Russian text, by the current language.
    static QString pick(const QString& english, const QString& russian)
    {
        return currentIsRussian() ? russian : english;
    }

Q_SIGNALS:
    void selectionAboutToChange(AppLanguage newSelection);
    void selectionChanged(AppLanguage selection);

private:
    QString m_settingsFile;
    AppLanguage m_selection = AppLanguage::system;
    bool m_systemIsRussian = false;
};
