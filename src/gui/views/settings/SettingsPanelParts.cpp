#include "SettingsPanelParts.h"

#include "text/LanguageManager.h"
#include "theme/controls/SVCheckBox.h"
#include "theme/controls/SVLabel.h"
#include "theme/style/SVTheme.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace SettingsPanelParts {

QLabel* caption(const QString& text, QWidget* parent)
{
    return SVLabel::make(text, SVTheme::font(12), SVTheme::muted(), parent);
}

QLabel* unit(const QString& text, QWidget* parent)
{
    return caption(text, parent);
}

QCheckBox* checkBox(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* box = new SVCheckBox(text, parent);
    box->setObjectName(objectName);
    box->setFont(SVTheme::font(13));
    box->setCursor(Qt::PointingHandCursor);
    QPalette colours = box->palette();
    // Fusion draws the check mark in the text colour and the label in the window text colour.
    colours.setColor(QPalette::Text, SVTheme::gold());
    colours.setColor(QPalette::WindowText, SVTheme::text());
    colours.setColor(QPalette::Base, SVTheme::panel2());
    box->setPalette(colours);
    return box;
}

QVBoxLayout* fieldGroup(QLabel* caption, QWidget* control)
{
    auto* group = new QVBoxLayout;
    group->setSpacing(4);
    group->setContentsMargins(0, 0, 0, 0);
    group->addWidget(caption);
    group->addWidget(control);
    return group;
}

QVBoxLayout* fieldGroup(QLabel* caption, QLayout* control)
{
    auto* group = new QVBoxLayout;
    group->setSpacing(4);
    group->setContentsMargins(0, 0, 0, 0);
    group->addWidget(caption);
    group->addLayout(control);
    return group;
}

QString pick(const char16_t* english, const char16_t* russian)
{
    return LanguageManager::pick(QString::fromUtf16(english), QString::fromUtf16(russian));
}

} // namespace SettingsPanelParts
