#pragma once

#include <QColor>
#include <QWidget>

// One line of text that shortens itself with an ellipsis instead of growing
// its parent (long paths keep their end visible with Qt::ElideLeft).
class SVElidedLabel : public QWidget {
    Q_OBJECT

public:
    explicit SVElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setColor(const QColor& color);
    const QColor& color() const { return m_color; }
    // What is drawn at the current width.
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_mode;
    QString m_text;
    QColor m_color;
};
