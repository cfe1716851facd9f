#pragma once

#include <QToolButton>

// A borderless menu button: a tinted icon with a small menu arrow beside it
// (never over it), and the focus ring.
class SVMenuButton : public QToolButton {
    Q_OBJECT

public:
    SVMenuButton(const QString& symbol, int iconSize, const QColor& tint, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Where the icon and the arrow are drawn.
    QRect iconRect() const;
    QRect arrowRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_iconSize;
    QColor m_tint;
};
