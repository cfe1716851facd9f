#include "views/sheets/LicensesView.h"

#include "text/LanguageManager.h"
#include "theme/controls/SVLabel.h"
#include "theme/style/SVOutlinedButtonStyle.h"
#include "theme/style/SVTheme.h"
#include "theme/style/SVToolbarButtonStyle.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

struct LicensesView::Card {
    QUuid id;
    bool hasLicense = false;
    QFrame* frame = nullptr;
    QPushButton* toggle = nullptr;
    QPlainTextEdit* well = nullptr;
};

namespace {

QString rgba(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

QLabel* textLine(const QString& text, const QString& objectName, const QFont& font, const QColor& color,
                 QWidget* parent)
{
    return SVLabel::make(text, font, color, parent, objectName);
}

QString toggleTitle(bool open)
{
    return open ? LanguageManager::pick(QStringLiteral("Hide license"), QStringLiteral("Скрыть лицензию"))
                : LanguageManager::pick(QStringLiteral("View license"), QStringLiteral("Показать лицензию"));
}

} // namespace

LicensesView::LicensesView(const QList<LicenseInfo>& entries, const QString& resourceFolder, QWidget* parent)
    : QDialog(parent)
    , m_entries(entries)
    , m_resourceFolder(resourceFolder)
{
    setObjectName(QStringLiteral("licensesSheet"));
    setWindowModality(Qt::WindowModal);
    const QString title = LanguageManager::pick(QStringLiteral("Licenses"), QStringLiteral("Лицензии"));
    setWindowTitle(title);
    setFixedSize(540, 460);
    SVTheme::fillDark(this, SVTheme::bg());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* header = new QHBoxLayout();
    header->addWidget(
        textLine(title, QStringLiteral("licensesTitle"), SVTheme::font(22, QFont::DemiBold), SVTheme::text(), this));
    header->addStretch(1);
    auto* done = new QPushButton(LanguageManager::pick(QStringLiteral("Done"), QStringLiteral("Готово")), this);
    done->setObjectName(QStringLiteral("licensesDoneButton"));
    done->setAutoDefault(false);
    SVOutlinedButtonStyle::apply(done);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("licensesScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("licensesList"));
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(12);

    for (const LicenseInfo& entry : m_entries) {
        Card card;
        card.id = entry.id;
        card.hasLicense = entry.licenseFileName.has_value();
        card.frame = new QFrame(list);
        card.frame->setObjectName(QStringLiteral("licenseCard"));
        card.frame->setStyleSheet(QStringLiteral("QFrame#licenseCard { background: %1; border: 1px solid %2;"
                                                 " border-radius: 8px; }")
                                      .arg(rgba(SVTheme::panel()), rgba(SVTheme::border())));
        auto* body = new QVBoxLayout(card.frame);
        body->setContentsMargins(12, 12, 12, 12);
        body->setSpacing(6);

        auto* row = new QHBoxLayout();
        auto* titles = new QVBoxLayout();
        titles->setSpacing(2);
        titles->addWidget(textLine(entry.name, QStringLiteral("licenseName"), SVTheme::font(13, QFont::DemiBold),
                                   SVTheme::text(), card.frame));
        titles->addWidget(textLine(entry.version, QStringLiteral("licenseVersion"), SVTheme::monoFont(11),
                                   SVTheme::muted(), card.frame));
        row->addLayout(titles);
        row->addStretch(1);
        if (card.hasLicense) {
            card.toggle = new QPushButton(toggleTitle(false), card.frame);
            card.toggle->setObjectName(QStringLiteral("licenseToggle"));
            card.toggle->setAutoDefault(false);
            SVToolbarButtonStyle::apply(card.toggle);
            const QUuid id = entry.id;
            connect(card.toggle, &QPushButton::clicked, this, [this, id] { toggle(id); });
            row->addWidget(card.toggle, 0, Qt::AlignVCenter);
        }
        body->addLayout(row);

        QLabel* summary = textLine(entry.shownSummary(), QStringLiteral("licenseSummary"), SVTheme::font(12),
                                   SVTheme::muted(), card.frame);
        summary->setWordWrap(true);
        body->addWidget(summary);

        cards->addWidget(card.frame);
        m_cards.append(card);
    }
    cards->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

LicensesView::~LicensesView() = default;

void LicensesView::toggle(const QUuid& id)
{
    if (m_expandedID == id) {
        m_expandedID.reset();
    } else {
        m_expandedID = id;
    }
    refreshCards();
}

void LicensesView::refreshCards()
{
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        Card& card = m_cards[i];
        if (!card.hasLicense) {
            continue;
        }
        const bool open = m_expandedID == card.id;
        card.toggle->setText(toggleTitle(open));

        delete card.well;
        card.well = nullptr;
        if (!open) {
            continue;
        }
        // Read afresh on every opening; a missing or broken text leaves the card without a well.
        const std::optional<QString> text = m_entries.at(i).fullText(m_resourceFolder);
        if (!text) {
            continue;
        }
        card.well = new QPlainTextEdit(card.frame);
        card.well->setObjectName(QStringLiteral("licenseWell"));
        card.well->setReadOnly(true);
        card.well->setFixedHeight(160);
        card.well->setFont(SVTheme::monoFont(10));
        card.well->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                                " border-radius: 6px; padding: 8px; }")
                                     .arg(rgba(SVTheme::panel2()), rgba(SVTheme::muted()), rgba(SVTheme::border())));
        card.well->setPlainText(*text);
        card.frame->layout()->addWidget(card.well);
    }
}
