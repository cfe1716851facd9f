#include "SVNumberField.h"

#include <QDoubleValidator>
#include <QKeyEvent>
#include <QLocale>

SVNumberField::SVNumberField(double minimum, double maximum, QWidget* parent)
    : QLineEdit(parent)
    , m_validator(new QDoubleValidator(minimum, maximum, 1, this))
{
    m_validator->setNotation(QDoubleValidator::StandardNotation);
    m_validator->setLocale(QLocale());
    setValidator(m_validator);
    setFrame(false);
    connect(this, &QLineEdit::editingFinished, this, &SVNumberField::commit);
    setValue(minimum);
}

double SVNumberField::minimum() const
{
    return m_validator->bottom();
}

double SVNumberField::maximum() const
{
    return m_validator->top();
}

QString SVNumberField::format(double value)
{
    return QLocale().toString(value, 'f', 1);
}

void SVNumberField::setValue(double value)
{
    m_value = value;
    setText(format(value));
}

void SVNumberField::commit()
{
    bool ok = false;
    const double parsed = QLocale().toDouble(text(), &ok);
    if (!ok || parsed < minimum() || parsed > maximum()) {
        setText(format(m_value));
        return;
    }
    // Store what the field shows: one decimal.
    const double rounded = QLocale().toDouble(format(parsed));
    setValue(rounded);
    Q_EMIT valueCommitted(rounded);
}

void SVNumberField::revertIfUnacceptable()
{
    QString current = text();
    int position = 0;
    if (m_validator->validate(current, position) != QValidator::Acceptable) {
        setText(format(m_value));
    }
}

void SVNumberField::keyPressEvent(QKeyEvent* event)
{
    const bool commitKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (commitKey) {
        revertIfUnacceptable();
    }
    QLineEdit::keyPressEvent(event);
}

void SVNumberField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    revertIfUnacceptable();
}
