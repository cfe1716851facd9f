#pragma once

#include <QObject>

class QTranslator;

// Qt's own texts (file panels, standard buttons) in the chosen language:
// Debian's qtbase_ru catalogue is loaded while the interface is Russian and
// removed again when it is not.
class QtTranslations : public QObject {
    Q_OBJECT

public:
    explicit QtTranslations(QObject* parent = nullptr);

    // Whether Qt's Russian catalogue is installed right now.
    bool isRussianLoaded() const { return m_loaded; }

private:
    void follow();

    QTranslator* m_translator;
    bool m_loaded = false;
};
