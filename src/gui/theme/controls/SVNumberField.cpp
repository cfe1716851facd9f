#include "SVNumberField.h"

#include "text/L.h"
#include "theme/style/SVFocusRing.h"
#include "theme/style/SVTheme.h"

#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

using namespace Qt::StringLiterals;

SVNumberField::SVNumberField(double minimum, double maximum, QWidget* parent)
    : QLineEdit(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_textColor(SVTheme::text())
{
    // No validator: a keystroke it refused would silently change the number typed.
    connect(this, &QLineEdit::textChanged, this, &SVNumberField::checkText);
    setFrame(false);
    // Room for the focus ring around the digits.
    setTextMargins(SVFocusRing::gap, 1, SVFocusRing::gap, 1);
    // A dropped file path is never a number.
    setAcceptDrops(false);
    SVFocusRing::attach(this, 5);
    setValue(minimum);
}

QString SVNumberField::format(double value)
{
    return L::decimal(value, 1);
}

std::optional<double> SVNumberField::parse(const QString& text)
{
    static const QRegularExpression shape(u"^([-+\u2212]?)([0-9]*)(?:[.,]([0-9]*))?$"_s);
    const QRegularExpressionMatch match = shape.match(text.trimmed());
    if (!match.hasMatch() || match.capturedLength(2) + match.capturedLength(3) == 0) {
        return std::nullopt;
    }
    const QString sign = match.capturedLength(1) > 0 && match.captured(1) != u"+"_s ? u"-"_s : QString();
    const QString whole = match.capturedLength(2) > 0 ? match.captured(2) : u"0"_s;
    bool ok = false;
    const double value = QLocale::c().toDouble(sign + whole + u'.' + match.captured(3) + u'0', &ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

void SVNumberField::setValue(double value)
{
    m_value = value;
    setText(format(value));
    setInvalid(false);
}

void SVNumberField::setTextColor(const QColor& color)
{
    m_textColor = color;
    applyColors();
}

void SVNumberField::applyColors()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Text, m_invalid ? SVTheme::warning() : m_textColor);
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
}

void SVNumberField::setInvalid(bool invalid)
{
    if (m_invalid == invalid) {
        applyColors();
        return;
    }
    m_invalid = invalid;
    applyColors();
    Q_EMIT invalidChanged(invalid);
}

void SVNumberField::checkText()
{
    if (isReadOnly()) {
        setInvalid(false);
        return;
    }
    // The range holds for the exact value typed: -9.01 is below -9.0 though it shows as -9.0.
    const std::optional<double> parsed = parse(text());
    setInvalid(!parsed || *parsed < m_minimum || *parsed > m_maximum);
}

bool SVNumberField::commit()
{
    if (isReadOnly()) {
        return true;
    }
    checkText();
    if (m_invalid) {
        return false;
    }
    // Store what the field shows: one decimal.
    const double rounded = *parse(format(*parse(text())));
    const bool changed = rounded != m_value;
    setValue(rounded);
    if (changed) {
        Q_EMIT valueCommitted(rounded);
    }
    return true;
}

void SVNumberField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        commit();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SVNumberField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    commit();
}
