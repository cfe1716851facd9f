#include "views/sheets/AboutView.h"

#include "controller/BuildInfo.h"
#include "text/LanguageManager.h"
#include "theme/controls/SVLabel.h"
#include "theme/style/SVOutlinedButtonStyle.h"
#include "theme/style/SVTheme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* line(const QString& text, const QString& objectName, const QFont& font, const QColor& color, QWidget* parent)
{
    return SVLabel::make(text, font, color, parent, objectName, Qt::AlignHCenter);
}

} // namespace

AboutView::AboutView(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(LanguageManager::pick(QStringLiteral("About"), QStringLiteral("О программе")));
    setFixedSize(320, 220);
    SVTheme::fillDark(this, SVTheme::bg());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(line(QStringLiteral("Sonavel"), QStringLiteral("aboutName"), SVTheme::font(22, QFont::DemiBold),
                           SVTheme::text(), this));
    const QString version = LanguageManager::pick(QStringLiteral("Version"), QStringLiteral("Версия")) +
                            QLatin1Char(' ') + BuildInfo::appVersion() + QStringLiteral(" (") +
                            BuildInfo::buildNumber() + QLatin1Char(')');
    column->addWidget(line(version, QStringLiteral("aboutVersion"), SVTheme::monoFont(12), SVTheme::muted(), this));
    column->addWidget(
        line(QStringLiteral("Velmora Tools"), QStringLiteral("aboutMaker"), SVTheme::font(12), SVTheme::muted(), this));

    column->addSpacing(8);
    auto* close = new QPushButton(LanguageManager::pick(QStringLiteral("Close"), QStringLiteral("Закрыть")), this);
    close->setObjectName(QStringLiteral("aboutCloseButton"));
    close->setAutoDefault(false);
    SVOutlinedButtonStyle::apply(close);
    column->addWidget(close, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}
