#include "views/main/ProcessingView.h"

#include "text/L.h"
#include "text/LanguageManager.h"
#include "theme/controls/SVSectionLabel.h"
#include "theme/style/SVOutlinedButtonStyle.h"
#include "theme/style/SVTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int inset = 40;

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

ProcessingView::ProcessingView(QWidget* parent)
    : QWidget(parent)
    , m_counter(new QLabel(this))
    , m_name(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_cancel(new QPushButton(LanguageManager::pick(QStringLiteral("Cancel"), QStringLiteral("Отмена")), this))
    , m_running(new QWidget(this))
{
    setObjectName(QStringLiteral("processingScreen"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(18);
    column->addStretch(1);

    auto* caption =
        new SVSectionLabel(LanguageManager::pick(QStringLiteral("Processing"), QStringLiteral("Обработка")), this);
    caption->setObjectName(QStringLiteral("processingCaption"));
    column->addWidget(caption, 0, Qt::AlignHCenter);

    m_counter->setObjectName(QStringLiteral("processingCounter"));
    m_counter->setFont(SVTheme::monoFont(22, QFont::DemiBold));
    setTextColor(m_counter, SVTheme::text());
    column->addWidget(m_counter, 0, Qt::AlignHCenter);

    // Spans the column so a long name is shortened in the middle to its width.
    m_name->setObjectName(QStringLiteral("currentFileName"));
    m_name->setFont(SVTheme::font(13));
    m_name->setAlignment(Qt::AlignHCenter);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextColor(m_name, SVTheme::muted());
    column->addWidget(m_name);

    m_running->setObjectName(QStringLiteral("runningFiles"));
    auto* running = new QVBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(8);
    m_running->setMaximumWidth(maxBarWidth);
    m_running->setVisible(false);
    column->addWidget(m_running, 0, Qt::AlignHCenter);

    m_bar->setObjectName(QStringLiteral("processingProgress"));
    m_bar->setRange(0, barResolution);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                        "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                             .arg(SVTheme::panel2().name(), SVTheme::gold().name()));
    m_bar->setMaximumWidth(maxBarWidth);
    m_bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Up to its maximum the bar takes the row; past that, the sides share what is left.
    auto* barRow = new QHBoxLayout();
    barRow->addStretch(1);
    barRow->addWidget(m_bar, 1000);
    barRow->addStretch(1);
    column->addLayout(barRow);

    m_cancel->setObjectName(QStringLiteral("cancelProcessingButton"));
    SVOutlinedButtonStyle::apply(m_cancel);
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(m_cancel, &QPushButton::clicked, this, &ProcessingView::cancelRequested);
    setProgress(0, 0, std::nullopt);
}

void ProcessingView::setProgress(qint64 processedCount, qint64 totalCount,
                                 const std::optional<QString>& currentFileName)
{
    m_counter->setText(L::ofFiles(processedCount, totalCount));
    const double fraction =
        totalCount > 0 ? std::clamp(static_cast<double>(processedCount) / static_cast<double>(totalCount), 0.0, 1.0)
                       : 0.0;
    m_bar->setValue(static_cast<int>(fraction * barResolution + 0.5));
    m_currentFileName = currentFileName;
    m_name->setVisible(currentFileName.has_value() && m_runningFiles.isEmpty());
    layoutName();
}

void ProcessingView::setRunningFiles(const QList<RunningFile>& files)
{
    m_runningFiles = files;
    auto* rows = static_cast<QVBoxLayout*>(m_running->layout());
    // One name and thin bar per running file; rows are kept and reused as files come and go.
    while (rows->count() < 2 * files.size()) {
        auto* name = new QLabel(m_running);
        name->setObjectName(QStringLiteral("runningFileName"));
        name->setFont(SVTheme::font(12));
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextColor(name, SVTheme::muted());
        auto* bar = new QProgressBar(m_running);
        bar->setObjectName(QStringLiteral("runningFileProgress"));
        bar->setRange(0, barResolution);
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 1px; }"
                                          "QProgressBar::chunk { background: %2; border-radius: 1px; }")
                               .arg(SVTheme::panel2().name(), SVTheme::info().name()));
        // A slot whose file has ended keeps its room, so the block does not jump as the last files finish.
        for (QWidget* part : {static_cast<QWidget*>(name), static_cast<QWidget*>(bar)}) {
            QSizePolicy policy = part->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            part->setSizePolicy(policy);
        }
        rows->addWidget(name);
        rows->addWidget(bar);
    }
    for (int index = 0; index < rows->count(); ++index) {
        QWidget* widget = rows->itemAt(index)->widget();
        const int file = index / 2;
        widget->setVisible(file < files.size());
        if (file < files.size()) {
            widget->setProperty("fileId", files.at(file).id);
            if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
                bar->setValue(static_cast<int>(std::clamp(files.at(file).fraction, 0.0, 1.0) * barResolution + 0.5));
            }
        }
    }
    m_running->setFixedWidth(std::min(maxBarWidth, std::max(0, width() - 2 * inset)));
    m_running->setVisible(!files.isEmpty());
    m_name->setVisible(files.isEmpty() && m_currentFileName.has_value());
    layoutRunning();
}

void ProcessingView::setOverallFraction(double fraction)
{
    m_bar->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * barResolution + 0.5));
}

double ProcessingView::overallFraction() const
{
    return double(m_bar->value()) / barResolution;
}

void ProcessingView::layoutRunning()
{
    auto* rows = m_running->layout();
    for (int index = 0; index + 1 < rows->count(); index += 2) {
        auto* name = qobject_cast<QLabel*>(rows->itemAt(index)->widget());
        const int file = index / 2;
        if (name && file < m_runningFiles.size()) {
            const QString text = m_runningFiles.at(file).name;
            name->setText(name->fontMetrics().elidedText(text, Qt::ElideMiddle, m_running->width()));
            name->setToolTip(text);
        }
    }
}

void ProcessingView::setCanCancel(bool canCancel)
{
    m_cancel->setEnabled(canCancel);
}

void ProcessingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutName();
    if (!m_runningFiles.isEmpty()) {
        m_running->setFixedWidth(std::min(maxBarWidth, std::max(0, width() - 2 * inset)));
        layoutRunning();
    }
}

void ProcessingView::layoutName()
{
    const QString name = m_currentFileName.value_or(QString());
    const int available = std::max(0, width() - 2 * inset);
    m_name->setText(m_name->fontMetrics().elidedText(name, Qt::ElideMiddle, available));
    m_name->setToolTip(name);
}
