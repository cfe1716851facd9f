#pragma once

#include <QCheckBox>

// A check box whose label wraps onto a second line when the panel is narrow,
// so a long label never forces its panel wider. It draws the focus ring.
class SVCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit SVCheckBox(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // As narrow as the label allows on two lines.
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // How many lines the label takes at the current width.
    int labelLineCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void changeEvent(QEvent* event) override;

private:
    int indicatorSize() const;
    int labelLeft() const;
    QRect labelRect(int width) const;
    int labelHeight(int labelWidth) const;
    int twoLineWidth() const;

    mutable int m_twoLineWidth = -1;
};
