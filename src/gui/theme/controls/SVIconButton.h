#pragma once

#include <QAbstractButton>
#include <QColor>

// A borderless button that is just a tinted icon.
class SVIconButton : public QAbstractButton {
    Q_OBJECT

public:
    SVIconButton(const QString& symbol, int iconSize, const QColor& tint, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol, const QColor& tint);
    const QString& symbol() const { return m_symbol; }
    const QColor& tint() const { return m_tint; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_iconSize;
    QColor m_tint;
};
