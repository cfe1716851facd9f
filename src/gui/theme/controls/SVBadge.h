#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

// A small tinted capsule: an optional icon and a short text.
class SVBadge : public QWidget {
    Q_OBJECT

public:
    explicit SVBadge(const QString& text = {}, const QColor& tint = {}, const QString& symbol = {},
                     QWidget* parent = nullptr);

    void setBadge(const QString& text, const QColor& tint, const QString& symbol = {});
    const QString& text() const { return m_text; }
    const QColor& tint() const { return m_tint; }
    const QString& symbol() const { return m_symbol; }

    QSize sizeHint() const override;

    // Shared with the painting delegates, which draw badges without widgets.
    static QSize sizeFor(const QString& text, bool hasSymbol);
    // Draws at `origin`; the icon turns by `iconRotation` degrees about its centre.
    static void paint(QPainter* painter, const QPoint& origin, const QString& text, const QColor& tint,
                      const QString& symbol, qreal iconRotation = 0);
    // Where the icon of a badge at `origin` sits.
    static QRectF iconRect(const QPoint& origin, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_tint;
    QString m_symbol;
};
