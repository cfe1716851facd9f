#include "FooterStatusBarView.h"

#include "theme/controls/SVElidedLabel.h"
#include "theme/style/SVTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

FooterStatusBarView::FooterStatusBarView(QWidget* parent)
    : QWidget(parent)
    , m_leading(new QLabel(this))
    , m_note(new SVElidedLabel(Qt::ElideRight, this))
    , m_trailing(new SVElidedLabel(Qt::ElideLeft, this))
{
    setObjectName(QStringLiteral("footerStatusBar"));
    auto* layout = new QHBoxLayout(this);
    // One more point on top for the separator line.
    layout->setContentsMargins(20, 9, 20, 8);
    m_leading->setObjectName(QStringLiteral("footerLeadingText"));
    m_leading->setFont(SVTheme::monoFont(11));
    QPalette colours = m_leading->palette();
    colours.setColor(QPalette::WindowText, SVTheme::muted());
    m_leading->setPalette(colours);
    layout->addWidget(m_leading);
    m_note->setObjectName(QStringLiteral("footerNoteText"));
    m_note->setFont(SVTheme::font(11));
    m_note->setColor(SVTheme::warning());
    m_note->setVisible(false);
    layout->addSpacing(8);
    m_note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_note);
    layout->addStretch(1);
    m_trailing->setObjectName(QStringLiteral("footerTrailingText"));
    m_trailing->setFont(SVTheme::font(11));
    m_trailing->setColor(SVTheme::disabled());
    m_trailing->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_trailing, 0);
}

void FooterStatusBarView::setLeadingText(const QString& text)
{
    m_leading->setText(text);
}

void FooterStatusBarView::setTrailingText(const QString& text)
{
    m_trailing->setText(text);
}

void FooterStatusBarView::setNoteText(const QString& text)
{
    m_note->setText(text);
    m_note->setVisible(!text.isEmpty());
}

QString FooterStatusBarView::noteText() const
{
    return m_note->text();
}

QString FooterStatusBarView::leadingText() const
{
    return m_leading->text();
}

QString FooterStatusBarView::trailingText() const
{
    return m_trailing->text();
}

void FooterStatusBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), SVTheme::headerBg());
    painter.fillRect(QRect(0, 0, width(), 1), SVTheme::border());
}
