#include "ImportDropZoneView.h"

#include "text/L.h"
#include "text/LanguageManager.h"
#include "theme/controls/SVLabel.h"
#include "theme/style/SVOutlinedButtonStyle.h"
#include "theme/style/SVTheme.h"
#include "views/main/Shortcuts.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int emptyInset = 36;
constexpr int loadedInset = 10;
constexpr int loadedSideInset = 16;

QLabel* centredLabel(const QString& objectName, const QFont& font, const QColor& color, QWidget* parent)
{
    return SVLabel::make({}, font, color, parent, objectName, Qt::AlignCenter);
}

QPushButton* outlinedButton(const QString& objectName, const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(objectName);
    SVOutlinedButtonStyle::apply(button);
    return button;
}

QString pick(const char16_t* english, const char16_t* russian)
{
    return LanguageManager::pick(QString::fromUtf16(english), QString::fromUtf16(russian));
}

QColor blend(const QColor& from, const QColor& to, qreal t)
{
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t),
                            static_cast<float>(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}
} // namespace

ImportDropZoneView::ImportDropZoneView(QWidget* parent)
    : QWidget(parent)
    , m_highlightAnimation(new QVariantAnimation(this))
    , m_layout(new QVBoxLayout(this))
    , m_emptyState(new QWidget(this))
    , m_loadedState(new QWidget(this))
{
    setObjectName(QStringLiteral("importDropZone"));
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_emptyState);
    m_layout->addWidget(m_loadedState);

    m_highlightAnimation->setDuration(150);
    m_highlightAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_highlightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_highlight = value.toReal();
        update();
    });

    // Empty state.
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(14);
    auto* dropHere = centredLabel(QStringLiteral("dropHereLabel"), SVTheme::font(13), SVTheme::text(), m_emptyState);
    dropHere->setText(L::dropHere());
    empty->addWidget(dropHere);
    auto* formats = centredLabel(QStringLiteral("formatsLabel"), SVTheme::monoFont(11), SVTheme::muted(), m_emptyState);
    // The common ones; the file panel and the CLI list every extension.
    formats->setText(QStringLiteral("WAV · AIFF · FLAC · MP3 · M4A · OPUS · OGG"));
    empty->addWidget(formats);
    auto* emptyButtons = new QHBoxLayout;
    emptyButtons->setSpacing(10);
    emptyButtons->setContentsMargins(0, 4, 0, 0);
    emptyButtons->addStretch(1);
    auto* selectFiles =
        outlinedButton(QStringLiteral("selectFilesButton"), pick(u"Select Files", u"Выбрать файлы"), m_emptyState);
    auto* selectFolder =
        outlinedButton(QStringLiteral("selectFolderButton"), pick(u"Select Folder", u"Выбрать папку"), m_emptyState);
    selectFiles->setToolTip(Shortcuts::tooltip(selectFiles->text(), Shortcuts::addFiles()));
    selectFolder->setToolTip(Shortcuts::tooltip(selectFolder->text(), Shortcuts::addFolder()));
    m_emptyButtons = {selectFiles, selectFolder};
    emptyButtons->addWidget(selectFiles);
    emptyButtons->addWidget(selectFolder);
    emptyButtons->addStretch(1);
    empty->addLayout(emptyButtons);
    connect(selectFiles, &QPushButton::clicked, this, &ImportDropZoneView::selectFilesRequested);
    connect(selectFolder, &QPushButton::clicked, this, &ImportDropZoneView::selectFolderRequested);

    // Loaded state: a compact strip, the counts beside the actions (above them when the width is short).
    auto* loaded = new QVBoxLayout(m_loadedState);
    loaded->setContentsMargins(loadedSideInset, 0, loadedSideInset, 0);
    loaded->setSpacing(6);
    m_loadedRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_loadedRow->setSpacing(10);
    auto* counts = new QVBoxLayout;
    counts->setSpacing(2);
    m_filesLoaded = SVLabel::make({}, SVTheme::font(13, QFont::Medium), SVTheme::text(), m_loadedState,
                                  QStringLiteral("filesLoadedLabel"), Qt::AlignLeft | Qt::AlignVCenter);
    counts->addWidget(m_filesLoaded);
    m_folders = SVLabel::make({}, SVTheme::monoFont(11), SVTheme::muted(), m_loadedState,
                              QStringLiteral("foldersLabel"), Qt::AlignLeft | Qt::AlignVCenter);
    counts->addWidget(m_folders);
    m_loadedRow->addLayout(counts);
    m_loadedRow->addStretch(1);
    m_notice = SVLabel::make({}, SVTheme::font(12), SVTheme::muted(), m_loadedState,
                             QStringLiteral("importNoticeLabel"), Qt::AlignLeft | Qt::AlignVCenter);
    m_notice->setWordWrap(true);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->setContentsMargins(0, 0, 0, 0);
    auto* addFiles =
        outlinedButton(QStringLiteral("addFilesButton"), pick(u"Add Files", u"Добавить файлы"), m_loadedState);
    auto* addFolder =
        outlinedButton(QStringLiteral("addFolderButton"), pick(u"Add Folder", u"Добавить папку"), m_loadedState);
    m_analyze = outlinedButton(QStringLiteral("analyzeButton"), L::analyzeLoudness(), m_loadedState);
    m_removeSelected = outlinedButton(QStringLiteral("removeSelectedButton"),
                                      pick(u"Remove Selected", u"Убрать выбранные"), m_loadedState);
    auto* clear =
        outlinedButton(QStringLiteral("clearQueueButton"), pick(u"Clear Queue", u"Очистить очередь"), m_loadedState);
    addFiles->setToolTip(Shortcuts::tooltip(addFiles->text(), Shortcuts::addFiles()));
    addFolder->setToolTip(Shortcuts::tooltip(addFolder->text(), Shortcuts::addFolder()));
    m_removeSelected->setToolTip(Shortcuts::tooltip(m_removeSelected->text(), Shortcuts::remove()));
    m_loadedButtons = {addFiles, addFolder, m_analyze, m_removeSelected, clear};
    for (QPushButton* button : std::as_const(m_loadedButtons)) {
        actions->addWidget(button);
    }
    m_loadedRow->addLayout(actions);
    loaded->addLayout(m_loadedRow);
    loaded->addWidget(m_notice);
    connect(addFiles, &QPushButton::clicked, this, &ImportDropZoneView::selectFilesRequested);
    connect(addFolder, &QPushButton::clicked, this, &ImportDropZoneView::selectFolderRequested);
    connect(m_analyze, &QPushButton::clicked, this, &ImportDropZoneView::analyzeRequested);
    connect(m_removeSelected, &QPushButton::clicked, this, &ImportDropZoneView::removeSelectedRequested);
    connect(clear, &QPushButton::clicked, this, &ImportDropZoneView::clearQueueRequested);

    refresh();
}

void ImportDropZoneView::setState(const State& state)
{
    if (state == m_state) {
        return;
    }
    m_state = state;
    refresh();
}

void ImportDropZoneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeLoadedRow();
}

int ImportDropZoneView::buttonsWidth() const
{
    int width = 0;
    int shown = 0;
    for (const QPushButton* button : std::as_const(m_loadedButtons)) {
        if (!button->isHidden()) {
            width += button->sizeHint().width() + (shown++ > 0 ? 8 : 0);
        }
    }
    return width;
}

QSize ImportDropZoneView::minimumSizeHint() const
{
    // As narrow as the stacked strip: were the side-by-side row's width the minimum, it could never stack.
    const QSize layoutMinimum = QWidget::minimumSizeHint();
    if (m_state.fileCount == 0) {
        return layoutMinimum;
    }
    return {2 * loadedSideInset + std::max(buttonsWidth(), m_filesLoaded->sizeHint().width()), layoutMinimum.height()};
}

void ImportDropZoneView::arrangeLoadedRow()
{
    // Side by side when the counts and every shown button fit the width, the counts on top otherwise.
    const int needed = 2 * loadedSideInset +
                       std::max(m_filesLoaded->sizeHint().width(), m_folders->sizeHint().width()) +
                       m_loadedRow->spacing() + buttonsWidth();
    const bool stack = needed > width();
    const QBoxLayout::Direction direction = stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_loadedRow->direction() != direction) {
        m_loadedRow->setDirection(direction);
    }
}

void ImportDropZoneView::refresh()
{
    const bool empty = m_state.fileCount == 0;
    const int inset = empty ? emptyInset : loadedInset;
    m_layout->setContentsMargins(0, inset, 0, inset);
    m_emptyState->setVisible(empty);
    m_loadedState->setVisible(!empty);
    if (empty) {
        return;
    }
    m_filesLoaded->setText(L::filesLoaded(m_state.fileCount));
    m_folders->setText(m_state.folderCount > 0 ? L::folders(m_state.folderCount) : L::individualFiles());
    m_notice->setVisible(m_state.importNotice.has_value());
    m_notice->setText(m_state.importNotice.value_or(QString()));
    m_analyze->setVisible(m_state.canAnalyze);
    m_analyze->setEnabled(!m_state.isAnalyzing);
    m_removeSelected->setVisible(m_state.hasSelection);
    arrangeLoadedRow();
}

QList<QUrl> ImportDropZoneView::fileURLs(const QList<QUrl>& urls)
{
    QList<QUrl> files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) {
            files.append(url);
        }
    }
    return files;
}

void ImportDropZoneView::setDragOver(bool over)
{
    if (m_dragOver == over) {
        return;
    }
    m_dragOver = over;
    m_highlightAnimation->stop();
    m_highlightAnimation->setStartValue(m_highlight);
    m_highlightAnimation->setEndValue(over ? 1.0 : 0.0);
    m_highlightAnimation->start();
}

QList<QWidget*> ImportDropZoneView::focusChain() const
{
    QList<QWidget*> chain;
    for (QPushButton* button : m_state.fileCount == 0 ? m_emptyButtons : m_loadedButtons) {
        chain.append(button);
    }
    return chain;
}

bool ImportDropZoneView::accepts(const QMimeData* data)
{
    return data && data->hasUrls();
}

void ImportDropZoneView::drop(const QMimeData* data)
{
    setDragOver(false);
    // Anything that is not a local file is left out; an empty list is handed on
    // as well, and the controller ignores it.
    Q_EMIT importURLsRequested(fileURLs(data->urls()));
}

void ImportDropZoneView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDragOver(true);
}

void ImportDropZoneView::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void ImportDropZoneView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDragOver(false);
    QWidget::dragLeaveEvent(event);
}

void ImportDropZoneView::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    drop(event->mimeData());
}

void ImportDropZoneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal lineWidth = 1.0 + 0.5 * m_highlight;
    const qreal half = lineWidth / 2;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 12, 12);
    painter.fillPath(shape, blend(QColor(Qt::transparent), SVTheme::goldSubtle(), m_highlight));
    painter.setPen(QPen(blend(SVTheme::border(), SVTheme::gold(), m_highlight), lineWidth));
    painter.drawPath(shape);
}
