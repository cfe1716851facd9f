#include "ItemDetailView.h"

#include "LoudnessCurveView.h"
#include "StatusBadge.h"

#include "controller/StatusText.h"
#include "text/L.h"
#include "text/LanguageManager.h"
#include "theme/controls/SVElidedLabel.h"
#include "theme/style/SVFocusRing.h"
#include "theme/style/SVIcon.h"
#include "theme/style/SVOutlinedButtonStyle.h"
#include "theme/style/SVTheme.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using Kind = ProcessingStatus::Kind;

namespace {
constexpr int wellHeight = 160;
constexpr int headerIconSize = 16;

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette colours = widget->palette();
    colours.setColor(QPalette::WindowText, color);
    colours.setColor(QPalette::Text, color);
    colours.setColor(QPalette::ButtonText, color);
    widget->setPalette(colours);
}

constexpr int factRowHeight = 18;

// The gain the settings plan for a measured item, and the full path of every item.
QGridLayout* factsGrid(const AudioFileItem& item, std::optional<double> plannedGain, QWidget* parent)
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(2);
    int row = 0;
    auto add = [&](const QString& caption, const QString& objectName, QWidget* value) {
        auto* label = new QLabel(caption, parent);
        label->setFont(SVTheme::font(12));
        setTextColor(label, SVTheme::muted());
        value->setObjectName(objectName);
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(value, row, 1);
        grid->setRowMinimumHeight(row, factRowHeight - 2);
        ++row;
    };
    if (plannedGain) {
        auto* gain = new QLabel(L::decibels(*plannedGain, true), parent);
        gain->setFont(SVTheme::monoFont(12));
        gain->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setTextColor(gain, SVTheme::text());
        add(L::plannedGain(), QStringLiteral("plannedGainValue"), gain);
    }
    auto* path = new SVElidedLabel(Qt::ElideMiddle, parent);
    path->setFont(SVTheme::monoFont(11));
    path->setColor(SVTheme::muted());
    path->setText(item.sourceURL.toLocalFile());
    add(L::fullPath(), QStringLiteral("fullPathValue"), path);
    grid->setColumnStretch(1, 1);
    return grid;
}
} // namespace

int ItemDetailView::factsHeight(const AudioFileItem& item, bool withPlannedGain)
{
    // The measurement lines (each may wrap once), the gain, the path and, for a
    // file that could not be measured, why.
    const qsizetype tracks =
        std::max(item.result ? item.result->tracks.size() : 0, item.measurement ? item.measurement->tracks.size() : 0);
    // A track written to a file of its own names it, and may wrap once.
    const bool trackFiles =
        item.result && std::any_of(item.result->tracks.cbegin(), item.result->tracks.cend(),
                                   [](const TrackResult& t) { return !t.outputFileName.isEmpty(); });
    const int measurementLines =
        2 * ((item.measurement ? 1 : 0) + (item.result ? 1 : 0) + (item.result && item.result->albumGain ? 1 : 0)) +
        (tracks > 1 ? int(tracks) * (trackFiles ? 2 : 1) : 0);
    const int unreadableLine = item.analysisError && !item.measuredLUFS ? 34 : 0;
    return measurementLines * factRowHeight + ((withPlannedGain ? 1 : 0) + 1) * factRowHeight + 14 + unreadableLine;
}

QString ItemDetailView::messageFor(const AudioFileItem& item)
{
    // A done item may say why it was not rendered ("Up to date").
    const QString message = StatusText::message(item);
    const ProcessingStatus::Kind kind = item.status.kind();
    if (kind == ProcessingStatus::Kind::warning || kind == ProcessingStatus::Kind::failed || !message.isEmpty()) {
        return message;
    }
    return StatusBadge::label(item.status.kind());
}

QString ItemDetailView::measurementsFor(const AudioFileItem& item)
{
    const auto value = [](double number, const char* unit) {
        if (!std::isfinite(number)) {
            return QStringLiteral("\u2014");
        }
        return qstrcmp(unit, "dB") == 0 ? L::decibels(number, false)
                                        : L::decimal(number, 1) + u' ' + QString::fromLatin1(unit);
    };
    QStringList lines;
    if (item.measurement) {
        const LoudnessMeasurement& m = *item.measurement;
        lines.append(
            LanguageManager::pick(QStringLiteral("Source: "), QStringLiteral("Источник: ")) + value(m.inputI, "LUFS") +
            LanguageManager::pick(QStringLiteral(", true peak "), QStringLiteral(", истинный пик ")) +
            value(m.inputTP, "dBTP") +
            LanguageManager::pick(QStringLiteral(", loudness range "), QStringLiteral(", диапазон громкости ")) +
            value(m.inputLRA, "LU"));
        if (std::isfinite(m.momentaryMax) || std::isfinite(m.shortTermMax)) {
            lines.append(L::maxMomentary() + u' ' + value(m.momentaryMax, "LUFS") + QStringLiteral(", ") +
                         L::maxShortTerm().toLower() + u' ' + value(m.shortTermMax, "LUFS"));
        }
    }
    if (item.result && (item.result->measuredLUFS || item.result->measuredTruePeak)) {
        const double nothing = std::numeric_limits<double>::quiet_NaN();
        lines.append(
            LanguageManager::pick(QStringLiteral("Output, measured: "), QStringLiteral("Результат, измерено: ")) +
            value(item.result->measuredLUFS.value_or(nothing), "LUFS") +
            LanguageManager::pick(QStringLiteral(", true peak "), QStringLiteral(", истинный пик ")) +
            value(item.result->measuredTruePeak.value_or(nothing), "dBTP"));
    }
    if (item.result && item.result->albumGain) {
        const double nothing = std::numeric_limits<double>::quiet_NaN();
        lines.append(L::albumGain() + QStringLiteral(": ") + L::decibels(*item.result->albumGain, true) +
                     QStringLiteral(", ") + L::albumLoudness().toLower() + u' ' +
                     value(item.result->albumLUFS.value_or(nothing), "LUFS") + QStringLiteral(" (") +
                     item.result->album.value_or(QString()) + u')');
    }
    // A video's tracks, each measured and normalised on its own: as written once processed, else as measured.
    const QList<TrackResult>& tracks = item.result && !item.result->tracks.isEmpty() ? item.result->tracks
                                       : item.measurement                            ? item.measurement->tracks
                                                                                     : QList<TrackResult>();
    if (tracks.size() > 1) {
        const double nothing = std::numeric_limits<double>::quiet_NaN();
        for (const TrackResult& track : tracks) {
            QString line = L::trackNumber(track.number);
            if (!track.language.isEmpty()) {
                line += QStringLiteral(" (") + track.language + u')';
            }
            line += QStringLiteral(": ") + value(track.originalLUFS.value_or(nothing), "LUFS");
            if (track.finalLUFS) {
                line += QStringLiteral(" \u2192 ") + value(*track.finalLUFS, "LUFS") +
                        LanguageManager::pick(QStringLiteral(", true peak "), QStringLiteral(", истинный пик ")) +
                        value(track.truePeak.value_or(nothing), "dBTP");
            }
            if (!track.outputFileName.isEmpty()) {
                line += QStringLiteral(", ") + track.outputFileName;
            }
            lines.append(line);
        }
    }
    if (item.result && item.result->limiterReduction) {
        lines.append(LanguageManager::pick(QStringLiteral("Limiter: took off at most "),
                                           QStringLiteral("Лимитер: снял не более ")) +
                     value(*item.result->limiterReduction, "dB"));
    }
    return lines.join(QLatin1Char('\n'));
}

ItemDetailView::ItemDetailView(const AudioFileItem& item, QWidget* parent, std::optional<double> plannedGain,
                               std::optional<LoudnessPlotData> picture, FilePanelPresentingPtr panels)
    : QDialog(parent)
    , m_item(item)
    , m_panels(std::move(panels))
{
    setObjectName(QStringLiteral("itemDetailView"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(item.fileName());
    setFixedSize(picture ? widthWithPicture : sheetWidth,
                 (StatusText::details(item) ? heightWithDetails : heightWithoutDetails) +
                     factsHeight(item, plannedGain.has_value()) + (picture ? pictureHeight - 90 : 0));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("statusIcon"));
    QString symbol = QStringLiteral("info.circle");
    QColor tint = SVTheme::muted();
    if (item.status.kind() == Kind::warning) {
        symbol = QStringLiteral("exclamationmark.triangle");
        tint = SVTheme::warning();
    } else if (item.status.kind() == Kind::failed) {
        symbol = QStringLiteral("xmark.octagon");
        tint = SVTheme::error();
    }
    icon->setProperty("symbol", symbol);
    icon->setPixmap(SVIcon::pixmap(symbol, headerIconSize, tint, devicePixelRatioF()));
    header->addWidget(icon);
    auto* name = new SVElidedLabel(Qt::ElideMiddle, this);
    name->setObjectName(QStringLiteral("fileNameLabel"));
    name->setFont(SVTheme::font(13, QFont::DemiBold));
    name->setText(item.fileName());
    header->addWidget(name, 1);
    if (picture && m_panels) {
        auto* save = new QPushButton(
            LanguageManager::pick(QStringLiteral("Save as PNG\u2026"), QStringLiteral("Сохранить PNG\u2026")), this);
        save->setObjectName(QStringLiteral("savePictureButton"));
        SVOutlinedButtonStyle::apply(save);
        connect(save, &QPushButton::clicked, this, &ItemDetailView::savePicture);
        header->addWidget(save);
    }
    auto* done = new QPushButton(LanguageManager::pick(QStringLiteral("Done"), QStringLiteral("Готово")), this);
    done->setObjectName(QStringLiteral("doneButton"));
    SVOutlinedButtonStyle::apply(done);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    layout->addLayout(header);

    auto* message = new QLabel(messageFor(item), this);
    message->setObjectName(QStringLiteral("messageLabel"));
    message->setFont(SVTheme::font(13));
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(message, SVTheme::text());
    layout->addWidget(message);
    // A file that could not be measured says why, whatever its status.
    if (item.analysisError && !item.measuredLUFS) {
        auto* unreadable = new QLabel(StatusText::analysisError(item).value_or(QString()), this);
        unreadable->setObjectName(QStringLiteral("analysisErrorLabel"));
        unreadable->setFont(SVTheme::font(12));
        unreadable->setWordWrap(true);
        unreadable->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setTextColor(unreadable, SVTheme::warning());
        layout->addWidget(unreadable);
    }

    const QString measurements = measurementsFor(item);
    if (!measurements.isEmpty()) {
        auto* measured = new QLabel(measurements, this);
        measured->setObjectName(QStringLiteral("measurementLabel"));
        measured->setFont(SVTheme::font(12));
        // The Russian lines are longer than the sheet is wide.
        measured->setWordWrap(true);
        measured->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setTextColor(measured, SVTheme::muted());
        layout->addWidget(measured);
    }
    layout->addLayout(factsGrid(item, plannedGain, this));
    if (picture) {
        m_curve = new LoudnessCurveView(std::move(*picture), this);
        m_curve->setFixedHeight(pictureHeight);
        layout->addWidget(m_curve);
        m_saveError = new QLabel(LanguageManager::pick(QStringLiteral("The picture could not be saved."),
                                                       QStringLiteral("Не удалось сохранить картинку.")),
                                 this);
        m_saveError->setObjectName(QStringLiteral("savePictureError"));
        m_saveError->setFont(SVTheme::font(12));
        setTextColor(m_saveError, SVTheme::error());
        m_saveError->setVisible(false);
        layout->addWidget(m_saveError);
    }

    if (const std::optional<QString> details = StatusText::details(item)) {
        m_disclosure = new QToolButton(this);
        m_disclosure->setObjectName(QStringLiteral("detailsToggle"));
        m_disclosure->setText(LanguageManager::pick(QStringLiteral("Details"), QStringLiteral("Подробности")));
        m_disclosure->setFont(SVTheme::font(12));
        m_disclosure->setAutoRaise(true);
        m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_disclosure->setArrowType(Qt::RightArrow);
        m_disclosure->setCursor(Qt::PointingHandCursor);
        setTextColor(m_disclosure, SVTheme::muted());
        connect(m_disclosure, &QToolButton::clicked, this, [this] { setShowDetails(!m_showDetails); });
        SVFocusRing::attach(m_disclosure, 5);
        layout->addWidget(m_disclosure, 0, Qt::AlignLeft);

        m_detailsWell = new QPlainTextEdit(*details, this);
        m_detailsWell->setObjectName(QStringLiteral("detailsText"));
        m_detailsWell->setReadOnly(true);
        m_detailsWell->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_detailsWell->setFont(SVTheme::monoFont(10));
        m_detailsWell->setFixedHeight(wellHeight);
        m_detailsWell->setFrameShape(QFrame::NoFrame);
        m_detailsWell->document()->setDocumentMargin(8);
        QPalette well = m_detailsWell->palette();
        well.setColor(QPalette::Base, SVTheme::panel2());
        well.setColor(QPalette::Text, SVTheme::muted());
        m_detailsWell->setPalette(well);
        m_detailsWell->setVisible(false);
        layout->addWidget(m_detailsWell);
    }
    layout->addStretch(1);
}

bool ItemDetailView::savePicture()
{
    if (!m_curve || !m_panels) {
        return false;
    }
    const QString name = QFileInfo(m_item.fileName()).completeBaseName() + QStringLiteral(" loudness.png");
    const std::optional<QUrl> chosen = m_panels->presentSavePanel(name, QStringLiteral("png"));
    if (!chosen) {
        return false;
    }
    const bool saved = m_curve->plot().savePNG(chosen->toLocalFile());
    m_saveError->setVisible(!saved);
    return saved;
}

void ItemDetailView::setShowDetails(bool show)
{
    if (!m_detailsWell) {
        return;
    }
    m_showDetails = show;
    m_disclosure->setArrowType(show ? Qt::DownArrow : Qt::RightArrow);
    m_detailsWell->setVisible(show);
}

void ItemDetailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), SVTheme::bg());
    if (m_detailsWell && m_detailsWell->isVisible()) {
        // The well's rounded outline, drawn around the text view.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(SVTheme::border(), 1));
        painter.setBrush(SVTheme::panel2());
        const QRectF well = QRectF(m_detailsWell->geometry()).adjusted(-3.5, -3.5, 3.5, 3.5);
        painter.drawRoundedRect(well, 6, 6);
    }
}
