#include "QueueTableView.h"

#include "QueueListModel.h"
#include "QueueRowDelegate.h"

#include "controller/BatchController.h"
#include "text/L.h"
#include "text/LanguageManager.h"
#include "theme/controls/SVIconButton.h"
#include "theme/controls/SVLabel.h"
#include "theme/controls/SpinningIcon.h"
#include "theme/style/SVFocusRing.h"
#include "theme/style/SVTheme.h"
#include "views/main/Shortcuts.h"
#include "window/WindowModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int headerVerticalInset = 8;
constexpr int emptyVerticalInset = 24;
constexpr qreal cornerRadius = 10;
// Roughly 40 frames a second for the spinning status icons.
constexpr int spinIntervalMs = 25;

QLabel* caption(const QString& text, int width, Qt::Alignment alignment, QWidget* parent)
{
    QLabel* label = SVLabel::make(text, SVTheme::spaced(SVTheme::font(10, QFont::DemiBold), 0.6), SVTheme::muted(),
                                  parent, {}, alignment | Qt::AlignVCenter);
    if (width > 0) {
        label->setFixedWidth(width);
    } else {
        label->setMinimumWidth(0);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    return label;
}
} // namespace

QueueTableView::QueueTableView(WindowModel* window, QWidget* parent)
    : QFrame(parent)
    , m_window(window)
    , m_controller(window->controller())
    , m_model(new QueueListModel(window, this))
    , m_delegate(new QueueRowDelegate(this))
    , m_emptyState(new QWidget(this))
    , m_emptyLabel(new QLabel(L::noFilesInQueue(), m_emptyState))
    , m_list(new QListView(this))
    , m_spinTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("queueTable"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* layout = new QVBoxLayout(this);
    // One point inside the outline, which this frame paints itself.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    m_header = makeHeader();
    layout->addWidget(m_header);
    auto* separator = new QFrame(this);
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    QPalette line = separator->palette();
    line.setColor(QPalette::Window, SVTheme::border());
    separator->setPalette(line);
    layout->addWidget(separator);

    m_emptyLabel->setObjectName(QStringLiteral("noFilesLabel"));
    m_emptyLabel->setFont(SVTheme::font(12));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    QPalette faint = m_emptyLabel->palette();
    faint.setColor(QPalette::WindowText, SVTheme::disabled());
    m_emptyLabel->setPalette(faint);
    // The inset lives in a layout: the style resets a label's own contents margins when it polishes it.
    auto* emptyLayout = new QVBoxLayout(m_emptyState);
    emptyLayout->setContentsMargins(0, emptyVerticalInset, 0, emptyVerticalInset);
    emptyLayout->addWidget(m_emptyLabel);
    layout->addWidget(m_emptyState);

    m_list->setObjectName(QStringLiteral("queueList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // Every row has the same height: 10,000 rows scroll without measuring each.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Reachable by Tab; the selection stays the window model's, the current row is the keyboard's.
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->verticalScrollBar()->setSingleStep(QueueRowDelegate::rowHeight);
    layout->addWidget(m_list);
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);

    connect(m_delegate, &QueueRowDelegate::toggleSelectRequested, this, &QueueTableView::toggleSelectRequested);
    connect(m_delegate, &QueueRowDelegate::removeRequested, this, &QueueTableView::removeRequested);
    connect(m_delegate, &QueueRowDelegate::detailsRequested, this, &QueueTableView::detailsRequested);

    connect(m_model, &QAbstractItemModel::rowsInserted, this, &QueueTableView::updateRows);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &QueueTableView::updateRows);
    connect(m_model, &QAbstractItemModel::modelReset, this, &QueueTableView::updateRows);
    connect(window, &WindowModel::selectedIDsChanged, this, &QueueTableView::updateSelectAll);
    connect(m_controller, &BatchController::queueChanged, this, &QueueTableView::updateSelectAll);
    connect(m_model, &QueueListModel::spinningRowsChanged, this, &QueueTableView::updateSpinner);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(m_model, signal, this, &QueueTableView::updateLoudnessCaption);
    }
    connect(m_model, &QAbstractItemModel::modelReset, this, &QueueTableView::updateLoudnessCaption);
    // Progress and selection name their roles; only a whole item's change can move a loudness reading.
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (roles.isEmpty()) {
                    updateLoudnessCaption();
                }
            });
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &QueueTableView::alignHeaderWithScrollBar);

    m_spinTimer->setObjectName(QStringLiteral("spinTimer"));
    m_spinTimer->setInterval(spinIntervalMs);
    connect(m_spinTimer, &QTimer::timeout, this, &QueueTableView::spinTick);

    updateRows();
    updateSelectAll();
}

QWidget* QueueTableView::makeHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("queueHeader"));
    m_headerLayout = new QHBoxLayout(header);
    m_headerLayout->setContentsMargins(QueueRowDelegate::horizontalInset, headerVerticalInset,
                                       QueueRowDelegate::horizontalInset, headerVerticalInset);
    m_headerLayout->setSpacing(QueueRowDelegate::columnSpacing);

    m_selectAll = new SVIconButton(QStringLiteral("square"), 13, SVTheme::muted(), header);
    m_selectAll->setObjectName(QStringLiteral("selectAllButton"));
    m_selectAll->setFixedWidth(QueueRowDelegate::checkWidth);
    m_selectAll->setToolTip(Shortcuts::tooltip(
        LanguageManager::pick(QStringLiteral("Select all"), QStringLiteral("Выбрать все")), Shortcuts::selectAll()));
    connect(m_selectAll, &QAbstractButton::clicked, this, &QueueTableView::toggleSelectAllRequested);
    m_headerLayout->addWidget(m_selectAll);

    auto pick = [](const char16_t* english, const char16_t* russian) {
        return LanguageManager::pick(QString::fromUtf16(english), QString::fromUtf16(russian));
    };
    m_headerLayout->addWidget(caption(pick(u"FILE", u"ФАЙЛ"), 0, Qt::AlignLeft, header), 1);
    m_headerLayout->addWidget(
        caption(pick(u"SOURCE", u"ИСТОЧНИК"), QueueRowDelegate::sourceWidth, Qt::AlignLeft, header));
    // The caption says whether the values are the sources' measurements or the written outputs'.
    QLabel* loudness = caption(L::loudnessColumn(m_model->showsOutputLoudness()), QueueRowDelegate::loudnessWidth,
                               Qt::AlignRight, header);
    m_loudnessCaption = loudness;
    loudness->setObjectName(QStringLiteral("loudnessColumnCaption"));
    QFont capitals = loudness->font();
    capitals.setCapitalization(QFont::AllUppercase);
    loudness->setFont(capitals);
    m_headerLayout->addWidget(loudness);
    m_headerLayout->addWidget(caption(pick(u"OUTPUT", u"ВЫВОД"), QueueRowDelegate::outputWidth, Qt::AlignLeft, header));
    m_headerLayout->addWidget(
        caption(pick(u"STATUS", u"СТАТУС"), QueueRowDelegate::statusWidth, Qt::AlignLeft, header));
    // Above the remove buttons' column, which the header leaves empty.
    m_overview = new SVIconButton(QStringLiteral("chart.dots"), 13, SVTheme::muted(), header);
    m_overview->setObjectName(QStringLiteral("batchOverviewButton"));
    m_overview->setFixedWidth(QueueRowDelegate::removeWidth);
    m_overview->setToolTip(
        LanguageManager::pick(QStringLiteral("Loudness overview"), QStringLiteral("Обзор громкости")));
    connect(m_overview, &QAbstractButton::clicked, this, &QueueTableView::overviewRequested);
    m_headerLayout->addWidget(m_overview);
    // Keyboard users reach both with Tab; Space presses them.
    for (SVIconButton* button : {m_selectAll, m_overview}) {
        button->setFocusPolicy(Qt::TabFocus);
        SVFocusRing::attach(button, 4);
    }
    return header;
}

void QueueTableView::updateRows()
{
    const int rows = m_model->rowCount();
    m_emptyState->setVisible(rows == 0);
    m_list->setVisible(rows > 0);
    // Room for a few rows at least; the list grows into whatever height the screen leaves.
    m_list->setMinimumHeight(std::min(rows, minimumVisibleRows) * QueueRowDelegate::rowHeight);
    m_list->setSizePolicy(QSizePolicy::Expanding, rows > 0 ? QSizePolicy::Expanding : QSizePolicy::Ignored);
    setSizePolicy(QSizePolicy::Expanding, rows > 0 ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    alignHeaderWithScrollBar();
}

void QueueTableView::updateLoudnessCaption()
{
    m_loudnessCaption->setText(L::loudnessColumn(m_model->showsOutputLoudness()));
}

void QueueTableView::updateSelectAll()
{
    const bool all = m_window->allSelected();
    m_selectAll->setSymbol(all ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                           all ? SVTheme::gold() : SVTheme::muted());
}

void QueueTableView::alignHeaderWithScrollBar()
{
    // Keep the captions above their columns when the list's scroll bar takes width.
    const QScrollBar* bar = m_list->verticalScrollBar();
    const bool scrolls = m_list->isVisible() && bar->maximum() > 0;
    const int extra = scrolls ? bar->sizeHint().width() : 0;
    m_headerLayout->setContentsMargins(QueueRowDelegate::horizontalInset, headerVerticalInset,
                                       QueueRowDelegate::horizontalInset + extra, headerVerticalInset);
}

void QueueTableView::updateSpinner()
{
    if (m_model->hasSpinningRows() && isVisible()) {
        if (!m_spinTimer->isActive()) {
            m_spinClock.start();
            m_spinTimer->start();
        }
    } else {
        m_spinTimer->stop();
    }
}

void QueueTableView::spinTick()
{
    m_delegate->setSpinAngle(SpinningIcon::angleAt(m_spinClock.elapsed()));
    QWidget* viewport = m_list->viewport();
    const QModelIndex top = m_list->indexAt(QPoint(0, 0));
    if (!top.isValid()) {
        return;
    }
    QModelIndex bottom = m_list->indexAt(QPoint(0, viewport->height() - 1));
    const int last = bottom.isValid() ? bottom.row() : m_model->rowCount() - 1;
    // Only the status badges of visible spinning rows are repainted.
    for (int row = top.row(); row <= last; ++row) {
        if (m_model->isSpinning(row)) {
            const QRect rowRect = m_list->visualRect(m_model->index(row));
            viewport->update(QueueRowDelegate::columns(rowRect).status);
        }
    }
}

void QueueTableView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = shape(rect());
    painter.fillPath(outline, SVTheme::panel2());
    painter.save();
    painter.setClipPath(outline);
    painter.fillRect(QRect(0, 0, width(), m_header->geometry().bottom() + 1), SVTheme::headerBg());
    painter.restore();
    painter.setPen(QPen(SVTheme::panelBorder(), 1));
    painter.drawPath(outline);
    if (SVFocusRing::isShown(m_list)) {
        SVFocusRing::paint(&painter, rect(), cornerRadius);
    }
}

QPainterPath QueueTableView::shape(const QRect& rect)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    return path;
}

bool QueueTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
            clipListToCorners();
            break;
        case QEvent::FocusIn:
            if (!m_list->currentIndex().isValid() && m_model->rowCount() > 0) {
                moveCurrent(0);
            }
            update();
            break;
        case QEvent::FocusOut:
            update();
            break;
        case QEvent::KeyPress:
            if (handleKey(static_cast<QKeyEvent*>(event))) {
                return true;
            }
            break;
        default:
            break;
        }
    }
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonPress && handlePress(static_cast<QMouseEvent*>(event))) {
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && m_ignoreNextRelease) {
            m_ignoreNextRelease = false;
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

QList<QWidget*> QueueTableView::headerFocusChain() const
{
    return {m_selectAll, m_overview};
}

int QueueTableView::heightForRows(int rows) const
{
    // Frame, header and its separator, then the rows.
    return 2 + m_header->sizeHint().height() + 1 + rows * QueueRowDelegate::rowHeight;
}

int QueueTableView::currentRow() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? current.row() : -1;
}

QUuid QueueTableView::idAt(int row) const
{
    return m_model->index(row).data(QueueListModel::IdRole).toUuid();
}

void QueueTableView::moveCurrent(int row)
{
    const QModelIndex index = m_model->index(row);
    if (!index.isValid()) {
        return;
    }
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index);
}

void QueueTableView::toggleRow(int row)
{
    if (row >= 0 && row < m_model->rowCount()) {
        Q_EMIT toggleSelectRequested(idAt(row));
    }
}

void QueueTableView::extendSelectionTo(int row)
{
    const int anchor = m_anchorRow >= 0 && m_anchorRow < m_model->rowCount() ? m_anchorRow : row;
    QList<QUuid> range;
    for (int each = std::min(anchor, row); each <= std::max(anchor, row); ++each) {
        range.append(idAt(each));
    }
    Q_EMIT selectRequested(range);
}

bool QueueTableView::handleKey(QKeyEvent* event)
{
    const int rows = m_model->rowCount();
    const int current = currentRow();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (rows == 0) {
            return true;
        }
        const int step = event->key() == Qt::Key_Up ? -1 : 1;
        const int next = current < 0 ? 0 : std::clamp(current + step, 0, rows - 1);
        if (shift) {
            if (m_anchorRow < 0) {
                m_anchorRow = std::max(current, 0);
            }
            extendSelectionTo(next);
        } else {
            m_anchorRow = next;
        }
        moveCurrent(next);
        return true;
    }
    case Qt::Key_Space:
        if (current >= 0) {
            m_anchorRow = current;
            toggleRow(current);
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current >= 0 && !(event->modifiers() & Qt::ControlModifier)) {
            Q_EMIT detailsRequested(idAt(current));
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool QueueTableView::handlePress(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return false;
    }
    const QModelIndex index = m_list->indexAt(event->position().toPoint());
    if (!index.isValid()) {
        return false;
    }
    const int row = index.row();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool onRemove =
        QueueRowDelegate::columns(m_list->visualRect(index)).remove.contains(event->position().toPoint());
    m_list->setFocus(Qt::MouseFocusReason);
    moveCurrent(row);
    if (onRemove || !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
        m_anchorRow = row;
        return false;
    }
    // Shift extends from the anchor, Ctrl toggles one row; neither opens the sheet.
    if (modifiers & Qt::ShiftModifier) {
        extendSelectionTo(row);
    } else {
        m_anchorRow = row;
        toggleRow(row);
    }
    m_ignoreNextRelease = true;
    return true;
}

void QueueTableView::clipListToCorners()
{
    // Rows and their separator lines stay inside the rounded outline.
    const QPainterPath inList = shape(rect()).translated(-m_list->pos());
    m_list->setMask(QRegion(inList.toFillPolygon().toPolygon()).intersected(m_list->rect()));
}

void QueueTableView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    clipListToCorners();
}

void QueueTableView::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    updateSpinner();
    alignHeaderWithScrollBar();
}

void QueueTableView::hideEvent(QHideEvent* event)
{
    m_spinTimer->stop();
    QFrame::hideEvent(event);
}
