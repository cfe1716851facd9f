#pragma once

#include <QLabel>

// The upper-case caption that opens a card.
class SVSectionLabel : public QLabel {
    Q_OBJECT

public:
    explicit SVSectionLabel(const QString& title = {}, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    const QString& title() const { return m_title; }

private:
    QString m_title;
};
