#pragma once

#include <QColor>
#include <QFont>
#include <QProxyStyle>

class QAbstractButton;

// The look shared by the three button styles: a label with insets on a
// rounded fill. A style changes only the look, never whether a button can be
// clicked; pressed and enabled come from the button's own state.
class SVButtonStyle : public QProxyStyle {
    Q_OBJECT

public:
    struct Look {
        QFont font;
        int verticalInset = 0;
        int horizontalInset = 0;
        qreal cornerRadius = 0;
    };

    explicit SVButtonStyle(Look look);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;

protected:
    // Gives `button` this style (owned by the button) and its label font.
    static void install(QAbstractButton* button, SVButtonStyle* style);

    virtual QColor labelColor(bool enabled, bool pressed) const = 0;
    virtual QColor fillColor(bool enabled, bool pressed) const = 0;
    // No outline when invalid.
    virtual QColor outlineColor() const { return {}; }

private:
    Look m_look;
};
