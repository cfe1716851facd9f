#include "TagModeExplanationView.h"

#include "SettingsPanelParts.h"

#include "controller/BatchController.h"
#include "text/L.h"
#include "theme/controls/SVSectionLabel.h"
#include "theme/style/SVTheme.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

using namespace SettingsPanelParts;

namespace {

// As narrow as the Level panel's fields: the text wraps, the row of panels stays as narrow as before.
constexpr int textWidth = 240;

} // namespace

TagModeExplanationView::TagModeExplanationView(BatchController* controller, QWidget* parent)
    : SVCard(parent)
    , m_controller(controller)
    , m_text(new QLabel(this))
    , m_keepDates(checkBox(QStringLiteral("keepFileDatesCheckBox"), L::keepFileDates(), this))
{
    setObjectName(QStringLiteral("tagModePanel"));
    contentLayout()->addWidget(new SVSectionLabel(L::writeTagsMode(), this));
    m_text->setObjectName(QStringLiteral("tagModeExplanation"));
    m_text->setFont(SVTheme::font(12));
    m_text->setWordWrap(true);
    QPalette muted = m_text->palette();
    muted.setColor(QPalette::WindowText, SVTheme::muted());
    m_text->setPalette(muted);
    m_text->setMinimumWidth(textWidth);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    contentLayout()->addWidget(m_text);
    contentLayout()->addWidget(m_keepDates);
    connect(m_keepDates, &QCheckBox::clicked, this, [this](bool checked) {
        ProcessingSettings settings = m_controller->settings();
        settings.preserveModificationTime = checked;
        m_controller->setSettings(settings);
    });
    connect(controller, &BatchController::settingsChanged, this, &TagModeExplanationView::refresh);
    refresh();
}

QList<QWidget*> TagModeExplanationView::focusChain() const
{
    return {m_keepDates};
}

void TagModeExplanationView::refresh()
{
    const ProcessingSettings& settings = m_controller->settings();
    m_text->setText(L::tagModeExplanation(settings.tagReferenceLUFS()));
    m_keepDates->setChecked(settings.preserveModificationTime);
    fitText();
}

void TagModeExplanationView::resizeEvent(QResizeEvent* event)
{
    SVCard::resizeEvent(event);
    fitText();
}

void TagModeExplanationView::fitText()
{
    const QMargins margins = contentLayout()->contentsMargins();
    const int width = std::max(contentsRect().width() - margins.left() - margins.right(), textWidth);
    // QLabel's own heightForWidth() holds to its minimum width's wrapping.
    const QRect wrapped =
        m_text->fontMetrics().boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX), Qt::TextWordWrap, m_text->text());
    m_text->setFixedHeight(wrapped.height());
}
