#pragma once

#include <QLineEdit>

// A borderless field for one number with one decimal, shown with the window
// language's decimal mark. Both "." and "," are taken as the decimal mark, and
// no keystroke is ever dropped. Text that is no number or lies outside the
// range is marked invalid as it is typed and leaves the stored value alone
// until a valid one is committed.
class SVNumberField : public QLineEdit {
    Q_OBJECT

public:
    SVNumberField(double minimum, double maximum, QWidget* parent = nullptr);

    // Shows `value` without committing it; clears the invalid mark.
    void setValue(double value);
    double value() const { return m_value; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    // The text as it stands, typed or committed, is no value in range.
    bool isInvalid() const { return m_invalid; }
    // Stores the text's value now (what Return and leaving the field do); false when the text is invalid.
    bool commit();
    // The colour of valid text (`text`, or `disabled` where the field is inert).
    void setTextColor(const QColor& color);

    static QString format(double value);
    // `text` read exactly, with either decimal mark: one optional sign, digits and at most one
    // decimal mark; nothing for any other text.
    static std::optional<double> parse(const QString& text);

Q_SIGNALS:
    void valueCommitted(double value);
    void invalidChanged(bool invalid);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void checkText();
    void setInvalid(bool invalid);
    void applyColors();

    double m_minimum;
    double m_maximum;
    double m_value = 0;
    bool m_invalid = false;
    QColor m_textColor;
};
