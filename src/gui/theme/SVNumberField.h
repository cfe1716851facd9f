#pragma once

#include <QLineEdit>

class QDoubleValidator;

// A borderless field for one number with one decimal, shown and parsed in the
// user's locale. Only values inside the range are committed; anything else
// reverts to the last committed value when editing ends.
class SVNumberField : public QLineEdit {
    Q_OBJECT

public:
    SVNumberField(double minimum, double maximum, QWidget* parent = nullptr);

    // Shows `value` without committing it.
    void setValue(double value);
    double value() const { return m_value; }
    double minimum() const;
    double maximum() const;

    static QString format(double value);

Q_SIGNALS:
    void valueCommitted(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void commit();
    void revertIfUnacceptable();

    QDoubleValidator* m_validator;
    double m_value = 0;
};
