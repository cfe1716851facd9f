#include "SVSectionLabel.h"

#include "theme/style/SVTheme.h"

SVSectionLabel::SVSectionLabel(const QString& title, QWidget* parent)
    : QLabel(parent)
{
    setFont(SVTheme::spaced(SVTheme::font(11, QFont::DemiBold), 1.2));
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, SVTheme::muted());
    setPalette(colours);
    setTitle(title);
}

void SVSectionLabel::setTitle(const QString& title)
{
    m_title = title;
    // Locale-independent full case mapping: Cyrillic upper-cases as well as Latin.
    setText(title.toUpper());
}
