#include "OutputSettingsView.h"

#include "SettingsPanelParts.h"

#include "controller/BatchController.h"
#include "text/L.h"
#include "theme/controls/SVElidedLabel.h"
#include "theme/controls/SVSectionLabel.h"
#include "theme/style/SVFocusRing.h"
#include "theme/style/SVIcon.h"
#include "theme/style/SVOutlinedButtonStyle.h"
#include "theme/style/SVTheme.h"
#include "window/WindowModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace SettingsPanelParts;

OutputSettingsView::OutputSettingsView(WindowModel* window, QWidget* parent)
    : SVCard(parent)
    , m_window(window)
    , m_controller(window->controller())
    , m_destination(new SVElidedLabel(Qt::ElideLeft, this))
    , m_warningRow(new QWidget(this))
    , m_warning(new QLabel(m_warningRow))
    , m_reveal(checkBox(QStringLiteral("revealCheckBox"), L::revealWhenComplete(), this))
    , m_skip(checkBox(QStringLiteral("skipUpToDateCheckBox"), L::skipUpToDate(), this))
    , m_addPrefix(checkBox(QStringLiteral("addPrefixCheckBox"), pick(u"Add prefix", u"Добавить префикс"), this))
    , m_prefix(new QLineEdit(this))
{
    setObjectName(QStringLiteral("outputSettings"));
    m_skip->setToolTip(L::skipUpToDateTip());
    contentLayout()->addWidget(new SVSectionLabel(pick(u"Output", u"Вывод"), this));

    auto* destination = new QVBoxLayout;
    destination->setSpacing(4);
    destination->addWidget(caption(pick(u"Destination", u"Назначение"), this));
    m_destination->setObjectName(QStringLiteral("destinationPath"));
    m_destination->setFont(SVTheme::monoFont(12));
    destination->addWidget(m_destination);
    auto* choose = new QPushButton(pick(u"Choose Folder", u"Выбрать папку"), this);
    choose->setObjectName(QStringLiteral("chooseFolderButton"));
    SVOutlinedButtonStyle::apply(choose);
    destination->addSpacing(2);
    destination->addWidget(choose, 0, Qt::AlignLeft);
    connect(choose, &QPushButton::clicked, window, &WindowModel::chooseOutputFolder);
    m_choose = choose;

    m_warningRow->setObjectName(QStringLiteral("outputWarningRow"));
    auto* warningLayout = new QHBoxLayout(m_warningRow);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->setSpacing(5);
    auto* warningIcon = new QLabel(m_warningRow);
    warningIcon->setPixmap(
        SVIcon::pixmap(QStringLiteral("exclamationmark.triangle"), 10, SVTheme::warning(), devicePixelRatioF()));
    // Lowered onto the first line of the text; a label's own margins would be reset when it is polished.
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 2, 0, 0);
    iconColumn->addWidget(warningIcon);
    iconColumn->addStretch(1);
    warningLayout->addLayout(iconColumn);
    m_warning->setObjectName(QStringLiteral("outputWarningLabel"));
    m_warning->setFont(SVTheme::font(12));
    m_warning->setWordWrap(true);
    QPalette warningColour = m_warning->palette();
    warningColour.setColor(QPalette::WindowText, SVTheme::warning());
    m_warning->setPalette(warningColour);
    // Wrapping text must not widen the panel.
    m_warning->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    warningLayout->addWidget(m_warning, 1);
    destination->addWidget(m_warningRow);
    contentLayout()->addLayout(destination);

    contentLayout()->addWidget(m_reveal);
    contentLayout()->addWidget(m_skip);
    auto* separator = new QFrame(this);
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    QPalette line = separator->palette();
    line.setColor(QPalette::Window, SVTheme::border());
    separator->setPalette(line);
    contentLayout()->addWidget(separator);
    contentLayout()->addWidget(m_addPrefix);

    auto* prefixRow = new QHBoxLayout;
    prefixRow->addWidget(caption(pick(u"Prefix", u"Префикс"), this));
    m_prefix->setObjectName(QStringLiteral("prefixField"));
    m_prefix->setPlaceholderText(QStringLiteral("LUFS_"));
    m_prefix->setFont(SVTheme::monoFont(13));
    m_prefix->setFrame(false);
    m_prefix->setTextMargins(SVFocusRing::gap, 1, SVFocusRing::gap, 1);
    m_prefix->setAcceptDrops(false);
    SVFocusRing::attach(m_prefix, 5);
    // A prefix is part of a file name: a "/" would move the file out of the output folder.
    m_prefix->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^/]*")), m_prefix));
    prefixRow->addWidget(m_prefix, 1);
    contentLayout()->addLayout(prefixRow);

    connect(m_reveal, &QCheckBox::clicked, this, [this](bool checked) {
        ProcessingSettings settings = m_controller->settings();
        settings.revealOutputWhenComplete = checked;
        m_controller->setSettings(settings);
    });
    connect(m_skip, &QCheckBox::clicked, this, [this](bool checked) {
        ProcessingSettings settings = m_controller->settings();
        settings.skipUpToDate = checked;
        m_controller->setSettings(settings);
    });
    connect(m_addPrefix, &QCheckBox::clicked, this, [this](bool checked) {
        ProcessingSettings settings = m_controller->settings();
        settings.addPrefix = checked;
        m_controller->setSettings(settings);
    });
    connect(m_prefix, &QLineEdit::textEdited, this, [this](const QString& text) {
        ProcessingSettings settings = m_controller->settings();
        settings.prefix = text;
        m_controller->setSettings(settings);
    });
    connect(m_controller, &BatchController::settingsChanged, this, &OutputSettingsView::refresh);
    connect(m_controller, &BatchController::outputWarningChanged, this, &OutputSettingsView::refreshWarning);
    refresh();
    refreshWarning();
}

QList<QWidget*> OutputSettingsView::focusChain() const
{
    return {m_choose, m_reveal, m_skip, m_addPrefix, m_prefix};
}

void OutputSettingsView::refresh()
{
    const ProcessingSettings& settings = m_controller->settings();
    // One line in one font; only its colour tells a missing folder.
    m_destination->setColor(settings.outputFolderURL ? SVTheme::text() : SVTheme::disabled());
    m_destination->setText(settings.outputFolderURL ? settings.outputFolderURL->toLocalFile() : L::noFolderSelected());
    m_reveal->setChecked(settings.revealOutputWhenComplete);
    m_skip->setChecked(settings.skipUpToDate);
    m_addPrefix->setChecked(settings.addPrefix);
    if (m_prefix->text() != settings.prefix) {
        m_prefix->setText(settings.prefix);
    }
    m_prefix->setReadOnly(!settings.addPrefix);
    m_prefix->setFocusPolicy(settings.addPrefix ? Qt::StrongFocus : Qt::NoFocus);
    QPalette colours = m_prefix->palette();
    colours.setColor(QPalette::Text, settings.addPrefix ? SVTheme::text() : SVTheme::disabled());
    colours.setColor(QPalette::Base, Qt::transparent);
    m_prefix->setPalette(colours);
}

void OutputSettingsView::refreshWarning()
{
    const std::optional<QString>& warning = m_controller->outputWarning();
    m_warningRow->setVisible(warning.has_value());
    m_warning->setText(warning.value_or(QString()));
}
