#include "AppToolbarView.h"

#include "text/AppLanguage.h"
#include "text/L.h"
#include "text/LanguageManager.h"
#include "theme/controls/SVElidedLabel.h"
#include "theme/controls/SVLabel.h"
#include "theme/controls/SVMenuButton.h"
#include "theme/controls/SVMenuKeys.h"
#include "theme/style/SVIcon.h"
#include "theme/style/SVPrimaryButtonStyle.h"
#include "theme/style/SVTheme.h"
#include "theme/style/SVToolbarButtonStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    return SVLabel::make(text, font, color, parent);
}

QWidget* separator(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 24);
    line->setAutoFillBackground(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, SVTheme::border());
    line->setPalette(colours);
    return line;
}

QString objectNameOf(AppLanguage language)
{
    return QStringLiteral("language_") + AppLanguages::rawValue(language);
}

} // namespace

AppToolbarView::AppToolbarView(QWidget* parent)
    : QWidget(parent)
    , m_status(new SVElidedLabel(Qt::ElideRight, this))
    , m_languageButton(new SVMenuButton(QStringLiteral("globe"), 13, SVTheme::muted(), this))
    , m_languageMenu(new QMenu(m_languageButton))
    , m_process(new QPushButton(this))
    , m_processGap(new QWidget(this))
{
    setObjectName(QStringLiteral("appToolbar"));
    SVMenuKeys::attach(m_languageMenu);
    auto* layout = new QHBoxLayout(this);
    // One point less at the bottom: the border line takes it.
    layout->setContentsMargins(20, 12, 20, 13);
    layout->setSpacing(12);

    auto* mark = new QHBoxLayout;
    mark->setSpacing(7);
    mark->addWidget(label(QStringLiteral("V"), SVTheme::font(17, QFont::Bold), SVTheme::gold(), this));
    mark->addWidget(label(QStringLiteral("VELMORA TOOLS"), SVTheme::spaced(SVTheme::font(10, QFont::DemiBold), 1.0),
                          SVTheme::muted(), this));
    layout->addLayout(mark);
    layout->addWidget(separator(this));

    auto* title = new QVBoxLayout;
    title->setSpacing(1);
    auto* appName = label(QStringLiteral("Sonavel"), SVTheme::font(13, QFont::DemiBold), SVTheme::text(), this);
    appName->setObjectName(QStringLiteral("appTitle"));
    title->addWidget(appName);
    // The subtitle gives way first when the window is narrow.
    auto* subtitle = new SVElidedLabel(Qt::ElideRight, this);
    subtitle->setObjectName(QStringLiteral("appSubtitle"));
    subtitle->setFont(SVTheme::font(10));
    subtitle->setColor(SVTheme::muted());
    subtitle->setText(L::appSubtitle());
    title->addWidget(subtitle);
    layout->addLayout(title, 1);

    m_status->setObjectName(QStringLiteral("statusText"));
    m_status->setFont(SVTheme::monoFont(12));
    m_status->setColor(SVTheme::muted());
    // The counter is never elided: the subtitle gives way instead.
    m_status->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(m_status);
    layout->addWidget(separator(this));

    auto* controls = new QHBoxLayout;
    controls->setSpacing(4);
    m_languageButton->setObjectName(QStringLiteral("languageMenu"));
    m_languageButton->setToolTip(LanguageManager::pick(QStringLiteral("Language"), QStringLiteral("Язык")));
    m_languageButton->setMenu(m_languageMenu);
    rebuildLanguageMenu();
    controls->addWidget(m_languageButton);

    auto* licenses =
        new QPushButton(LanguageManager::pick(QStringLiteral("Licenses"), QStringLiteral("Лицензии")), this);
    licenses->setObjectName(QStringLiteral("licensesButton"));
    SVToolbarButtonStyle::apply(licenses);
    connect(licenses, &QPushButton::clicked, this, &AppToolbarView::licensesRequested);
    m_licenses = licenses;
    controls->addWidget(licenses);
    auto* about = new QPushButton(LanguageManager::pick(QStringLiteral("About"), QStringLiteral("О программе")), this);
    about->setObjectName(QStringLiteral("aboutButton"));
    SVToolbarButtonStyle::apply(about);
    connect(about, &QPushButton::clicked, this, &AppToolbarView::aboutRequested);
    m_about = about;
    controls->addWidget(about);

    m_processGap->setFixedWidth(8);
    controls->addWidget(m_processGap);
    m_process->setObjectName(QStringLiteral("processButton"));
    SVPrimaryButtonStyle::apply(m_process);
    connect(m_process, &QPushButton::clicked, this, &AppToolbarView::processRequested);
    controls->addWidget(m_process);
    layout->addLayout(controls);
}

void AppToolbarView::rebuildLanguageMenu()
{
    m_languageMenu->clear();
    const AppLanguage current = LanguageManager::shared().selection();
    for (AppLanguage language : AppLanguages::allCases()) {
        QAction* action = m_languageMenu->addAction(AppLanguages::label(language));
        action->setObjectName(objectNameOf(language));
        if (language == current) {
            action->setIcon(SVIcon::icon(QStringLiteral("checkmark"), 12, SVTheme::text()));
            action->setIconVisibleInMenu(true);
        }
        connect(action, &QAction::triggered, this, [language] { LanguageManager::shared().setSelection(language); });
    }
}

void AppToolbarView::setStatusText(const QString& text)
{
    m_status->setText(text);
}

void AppToolbarView::setProcessButtonTitle(const QString& title)
{
    m_process->setText(title);
}

void AppToolbarView::setCanProcess(bool canProcess)
{
    m_process->setEnabled(canProcess);
}

void AppToolbarView::setProcessToolTip(const QString& toolTip)
{
    m_process->setToolTip(toolTip);
}

QList<QWidget*> AppToolbarView::focusChain() const
{
    return {m_languageButton, m_licenses, m_about, m_process};
}

void AppToolbarView::setShowProcessButton(bool show)
{
    m_process->setVisible(show);
    m_processGap->setVisible(show);
}

void AppToolbarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), SVTheme::headerBg());
    painter.fillRect(QRect(0, height() - 1, width(), 1), SVTheme::border());
}
