#include "SVNumberField.h"

#include "SVFocusRing.h"
#include "SVTheme.h"

#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpression>
#include <QValidator>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Signs, digits and one decimal mark of either kind: the range is checked on
// commit, never while typing, so no keystroke is swallowed.
class NumberTextValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        static const QRegularExpression shape(u"^[-+\u2212]?[0-9]*([.,][0-9]*)?$"_s);
        return shape.match(input).hasMatch() ? Acceptable : Invalid;
    }
};

} // namespace

SVNumberField::SVNumberField(double minimum, double maximum, QWidget* parent)
    : QLineEdit(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_textColor(SVTheme::text())
{
    setValidator(new NumberTextValidator(this));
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
    return QLocale().toString(value, 'f', 1);
}

std::optional<double> SVNumberField::parse(const QString& text)
{
    QString plain = text.trimmed();
    plain.replace(u',', u'.');
    plain.replace(QChar(0x2212), u'-');
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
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

void SVNumberField::commit()
{
    if (isReadOnly()) {
        return;
    }
    const std::optional<double> parsed = parse(text());
    // Store what the field shows: one decimal.
    const std::optional<double> rounded = parsed ? parse(format(*parsed)) : std::nullopt;
    if (!rounded || *rounded < m_minimum || *rounded > m_maximum) {
        setInvalid(true);
        return;
    }
    const bool changed = *rounded != m_value;
    setValue(*rounded);
    if (changed) {
        Q_EMIT valueCommitted(*rounded);
    }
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
