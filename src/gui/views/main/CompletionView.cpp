#include "views/main/CompletionView.h"

#include "text/L.h"
#include "text/LanguageManager.h"
#include "theme/controls/SVLabel.h"
#include "theme/controls/SVSectionLabel.h"
#include "theme/style/SVFocusRing.h"
#include "theme/style/SVIcon.h"
#include "theme/style/SVOutlinedButtonStyle.h"
#include "theme/style/SVPrimaryButtonStyle.h"
#include "theme/style/SVTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QLabel* summaryLine(const QString& objectName, const QFont& font, const QColor& color, QWidget* parent)
{
    return SVLabel::make({}, font, color, parent, objectName, Qt::AlignHCenter);
}

} // namespace

CompletionView::CompletionView(QWidget* parent)
    : QWidget(parent)
    , m_processed(summaryLine(QStringLiteral("filesProcessedLine"), SVTheme::monoFont(22, QFont::DemiBold),
                              SVTheme::text(), this))
    , m_reached(summaryLine(QStringLiteral("reachedTargetLine"), SVTheme::font(12), SVTheme::muted(), this))
    , m_limitedToTarget(summaryLine(QStringLiteral("limitedToTargetLine"), SVTheme::font(12), SVTheme::muted(), this))
    , m_limited(summaryLine(QStringLiteral("peakLimitedLine"), SVTheme::font(12), SVTheme::warning(), this))
    , m_failed(summaryLine(QStringLiteral("failedLine"), SVTheme::font(12), SVTheme::error(), this))
    , m_upToDate(summaryLine(QStringLiteral("upToDateLine"), SVTheme::font(12), SVTheme::muted(), this))
    , m_cancelled(summaryLine(QStringLiteral("cancelledLine"), SVTheme::font(12), SVTheme::muted(), this))
    , m_albumTracks(summaryLine(QStringLiteral("albumTracksLine"), SVTheme::font(12), SVTheme::muted(), this))
    , m_offTarget(summaryLine(QStringLiteral("offTargetLine"), SVTheme::font(12), SVTheme::warning(), this))
    , m_unmeasurable(summaryLine(QStringLiteral("unmeasurableLine"), SVTheme::font(12), SVTheme::warning(), this))
    , m_renderedElsewhere(
          summaryLine(QStringLiteral("renderedElsewhereLine"), SVTheme::font(12), SVTheme::muted(), this))
    , m_recordProblem(summaryLine(QStringLiteral("recordProblemLine"), SVTheme::font(12), SVTheme::error(), this))
    , m_specVerdict(
          summaryLine(QStringLiteral("specVerdictLine"), SVTheme::font(12, QFont::DemiBold), SVTheme::success(), this))
    , m_reportError(summaryLine(QStringLiteral("reportErrorLine"), SVTheme::font(11), SVTheme::error(), this))
    , m_reportSaved(summaryLine(QStringLiteral("reportSavedLine"), SVTheme::font(11), SVTheme::success(), this))
    , m_revealError(summaryLine(QStringLiteral("revealErrorLine"), SVTheme::font(11), SVTheme::warning(), this))
    , m_reportSavedTimer(new QTimer(this))
    , m_attentionCaption(
          summaryLine(QStringLiteral("attentionCaption"), SVTheme::font(11, QFont::DemiBold), SVTheme::muted(), this))
    , m_attention(new QListWidget(this))
    , m_overview(new BatchOverviewView(this))
    , m_reveal(new QPushButton(L::revealOutputFolder(), this))
    , m_export(new QPushButton(LanguageManager::pick(QStringLiteral("Export Report"), QStringLiteral("Экспорт отчёта")),
                               this))
    , m_newFiles(new QPushButton(L::processNewFiles(), this))
{
    setObjectName(QStringLiteral("completionScreen"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(18);
    column->addStretch(1);

    auto* caption = new SVSectionLabel(L::processingComplete(), this);
    caption->setObjectName(QStringLiteral("completionCaption"));
    column->addWidget(caption, 0, Qt::AlignHCenter);

    auto* lines = new QVBoxLayout();
    lines->setSpacing(6);
    for (QLabel* line :
         {m_processed, m_reached, m_albumTracks, m_upToDate, m_renderedElsewhere, m_limitedToTarget, m_limited,
          m_offTarget, m_unmeasurable, m_failed, m_cancelled, m_recordProblem, m_specVerdict}) {
        lines->addWidget(line, 0, Qt::AlignHCenter);
    }
    column->addLayout(lines);

    m_overview->setFixedSize(560, 200);
    column->addWidget(m_overview, 0, Qt::AlignHCenter);
    connect(m_overview, &BatchOverviewView::detailsRequested, this, &CompletionView::detailsRequested);

    m_attentionCaption->setText(L::needsAttention());
    column->addWidget(m_attentionCaption, 0, Qt::AlignHCenter);
    m_attention->setObjectName(QStringLiteral("attentionList"));
    m_attention->setFrameShape(QFrame::NoFrame);
    m_attention->setFont(SVTheme::font(12));
    m_attention->setUniformItemSizes(true);
    m_attention->setTextElideMode(Qt::ElideRight);
    m_attention->setWordWrap(true);
    m_attention->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_attention->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_attention->setIconSize(QSize(11, 11));
    m_attention->setCursor(Qt::PointingHandCursor);
    m_attention->setFixedWidth(560);
    QPalette well = m_attention->palette();
    well.setColor(QPalette::Base, SVTheme::panel2());
    well.setColor(QPalette::Text, SVTheme::text());
    m_attention->setPalette(well);
    SVFocusRing::attach(m_attention, 4);
    column->addWidget(m_attention, 0, Qt::AlignHCenter);
    connect(m_attention, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { Q_EMIT detailsRequested(item->data(Qt::UserRole).toUuid()); });
    connect(m_attention, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { Q_EMIT detailsRequested(item->data(Qt::UserRole).toUuid()); });

    m_reveal->setObjectName(QStringLiteral("revealOutputFolderButton"));
    m_export->setObjectName(QStringLiteral("exportReportButton"));
    m_newFiles->setObjectName(QStringLiteral("processNewFilesButton"));
    SVOutlinedButtonStyle::apply(m_reveal);
    SVOutlinedButtonStyle::apply(m_export);
    SVPrimaryButtonStyle::apply(m_newFiles);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(m_reveal);
    buttons->addWidget(m_export);
    buttons->addWidget(m_newFiles);
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_reportError->setWordWrap(true);
    m_reportError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_reportError);
    m_reportSaved->setWordWrap(true);
    m_reportSaved->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_reportSaved);
    m_revealError->setWordWrap(true);
    column->addWidget(m_revealError);
    m_reportSavedTimer->setObjectName(QStringLiteral("reportSavedTimer"));
    m_reportSavedTimer->setSingleShot(true);
    m_reportSavedTimer->setInterval(reportSavedMs);
    connect(m_reportSavedTimer, &QTimer::timeout, m_reportSaved, &QWidget::hide);
    column->addStretch(1);

    connect(m_reveal, &QPushButton::clicked, this, &CompletionView::revealOutputFolderRequested);
    connect(m_export, &QPushButton::clicked, this, &CompletionView::exportReportRequested);
    connect(m_newFiles, &QPushButton::clicked, this, &CompletionView::processNewFilesRequested);

    setSummary({});
    setSpecVerdict({}, true);
    setAttentionEntries({});
    setOverview({}, 0);
    setCanRevealOutputFolder(false);
    setReportError({});
    setRevealError({});
    m_reportSaved->setVisible(false);
}

void CompletionView::setSummary(const CompletionSummary& summary)
{
    // The headline counts the files written; failed, cancelled and skipped ones have lines of their own.
    const qint64 written =
        summary.totalProcessed - summary.failed - summary.cancelled - summary.upToDate - summary.renderedElsewhere;
    m_processed->setText(L::filesProcessed(std::max<qint64>(0, written)));
    m_reached->setText(summary.tagged       ? L::tagsWrittenCount(summary.reachedTarget)
                       : summary.normalized ? L::reachedTarget(summary.reachedTarget)
                                            : L::converted(summary.reachedTarget));
    m_limitedToTarget->setText(L::limitedToTarget(summary.limitedToTarget));
    m_limitedToTarget->setVisible(summary.limitedToTarget > 0);
    m_limited->setText(L::peakLimited(summary.peakLimited));
    m_limited->setVisible(summary.peakLimited > 0);
    m_failed->setText(L::failedCount(summary.failed));
    m_failed->setVisible(summary.failed > 0);
    m_cancelled->setText(L::cancelledCount(summary.cancelled));
    m_cancelled->setVisible(summary.cancelled > 0);
    m_upToDate->setText(L::upToDateCount(summary.upToDate));
    m_upToDate->setVisible(summary.upToDate > 0);
    m_albumTracks->setText(L::albumTracksCount(summary.albumTracks));
    m_albumTracks->setVisible(summary.albumTracks > 0);
    m_offTarget->setText(L::offTargetCount(summary.offTarget));
    m_offTarget->setVisible(summary.offTarget > 0);
    m_unmeasurable->setText(L::unmeasurableCount(summary.unmeasurable));
    m_unmeasurable->setVisible(summary.unmeasurable > 0);
    m_renderedElsewhere->setText(L::renderedElsewhereCount(summary.renderedElsewhere));
    m_renderedElsewhere->setVisible(summary.renderedElsewhere > 0);
    m_recordProblem->setText(summary.recordProblem ? L::runRecordNotWritten(*summary.recordProblem) : QString());
    m_recordProblem->setVisible(summary.recordProblem.has_value());
}

QString CompletionView::reasonOf(const QString& fileName, const QString& message)
{
    const qsizetype lineEnd = message.indexOf(u'\n');
    if (lineEnd < 0 || !message.left(lineEnd).contains(fileName)) {
        return message;
    }
    return message.mid(lineEnd + 1).simplified();
}

void CompletionView::setSpecVerdict(const QString& line, bool allMeet)
{
    m_specVerdict->setText(line);
    QPalette palette = m_specVerdict->palette();
    palette.setColor(QPalette::WindowText, allMeet ? SVTheme::success() : SVTheme::warning());
    m_specVerdict->setPalette(palette);
    m_specVerdict->setVisible(!line.isEmpty());
}

void CompletionView::setAttentionEntries(const QList<AttentionEntry>& entries)
{
    m_attention->clear();
    const QIcon failedIcon = SVIcon::icon(QStringLiteral("xmark"), 11, SVTheme::error());
    const QIcon warningIcon = SVIcon::icon(QStringLiteral("exclamationmark.triangle"), 11, SVTheme::warning());
    for (const AttentionEntry& entry : entries) {
        auto* item = new QListWidgetItem(
            entry.failed ? failedIcon : warningIcon,
            entry.fileName + QStringLiteral(" — ") + reasonOf(entry.fileName, entry.message), m_attention);
        item->setData(Qt::UserRole, entry.id);
        item->setToolTip(entry.fileName + u'\n' + entry.message);
        item->setSizeHint(QSize(0, attentionRowHeight));
    }
    const int rows = std::min<int>(static_cast<int>(entries.size()), attentionVisibleRows);
    // A handful show at once; more scroll.
    m_attention->setFixedHeight(rows * attentionRowHeight + 2);
    m_attention->setVisible(!entries.isEmpty());
    m_attentionCaption->setVisible(!entries.isEmpty());
}

void CompletionView::setOverview(const QList<BatchOverviewView::Entry>& entries, double target)
{
    m_overview->setEntries(entries, target);
    m_overview->setVisible(!entries.isEmpty());
}

void CompletionView::showReportSaved(const QString& path)
{
    setReportError({});
    m_reportSaved->setText(L::reportSaved() + QStringLiteral(": ") + path);
    m_reportSaved->setVisible(true);
    m_reportSavedTimer->start();
}

void CompletionView::setRevealError(const QString& error)
{
    m_revealError->setText(error);
    m_revealError->setVisible(!error.isEmpty());
}

void CompletionView::setCanRevealOutputFolder(bool canReveal)
{
    m_reveal->setEnabled(canReveal);
}

void CompletionView::setReportError(const QString& error)
{
    if (!error.isEmpty()) {
        m_reportSaved->hide();
    }
    m_reportError->setText(error);
    m_reportError->setVisible(!error.isEmpty());
}
