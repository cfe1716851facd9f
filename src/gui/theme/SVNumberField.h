#pragma once

#include <QLineEdit>

// A borderless field for one number with one decimal, shown in the user's
// locale. Both "." and "," are taken as the decimal mark, whatever the locale,
// and no keystroke is dropped to keep the value in range. A committed value
// outside the range keeps its text, is marked invalid and leaves the stored
// value alone until a valid one is committed.
class SVNumberField : public QLineEdit {
    Q_OBJECT

public:
    SVNumberField(double minimum, double maximum, QWidget* parent = nullptr);

    // Shows `value` without committing it; clears the invalid mark.
    void setValue(double value);
    double value() const { return m_value; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    bool isInvalid() const { return m_invalid; }
    // The colour of valid text (`text`, or `disabled` where the field is inert).
    void setTextColor(const QColor& color);

    static QString format(double value);
    // `text` read with either decimal mark; nothing when it is no number.
    static std::optional<double> parse(const QString& text);

Q_SIGNALS:
    void valueCommitted(double value);
    void invalidChanged(bool invalid);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void commit();
    void setInvalid(bool invalid);
    void applyColors();

    double m_minimum;
    double m_maximum;
    double m_value = 0;
    bool m_invalid = false;
    QColor m_textColor;
};
