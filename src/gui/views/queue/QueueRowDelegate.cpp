#include "QueueRowDelegate.h"

#include "QueueListModel.h"
#include "StatusBadge.h"

#include "text/L.h"
#include "theme/controls/SVBadge.h"
#include "theme/style/SVFocusRing.h"
#include "theme/style/SVIcon.h"
#include "theme/style/SVTheme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

using Kind = ProcessingStatus::Kind;

QueueRowDelegate::Columns QueueRowDelegate::columns(const QRect& row)
{
    Columns result;
    const int top = row.top();
    const int height = row.height();
    int right = row.right() + 1 - horizontalInset;
    auto takeRight = [&](int width) {
        const QRect column(right - width, top, width, height);
        right -= width + columnSpacing;
        return column;
    };
    result.remove = takeRight(removeWidth);
    result.status = takeRight(statusWidth);
    result.output = takeRight(outputWidth);
    result.loudness = takeRight(loudnessWidth);
    result.source = takeRight(sourceWidth);
    const int left = row.left() + horizontalInset;
    result.check = QRect(left, top, checkWidth, height);
    const int nameLeft = result.check.right() + 1 + columnSpacing;
    result.name = QRect(nameLeft, top, std::max(0, right - nameLeft), height);
    return result;
}

QueueRowDelegate::QueueRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize QueueRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {1, rowHeight};
}

void QueueRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const QRect row = option.rect;
    // The last pixel line is the separator below the row.
    const QRect content(row.left(), row.top(), row.width(), row.height() - 1);
    if (index.row() % 2 == 1) {
        painter->fillRect(content, SVTheme::rowAlt());
    }
    const bool selected = index.data(QueueListModel::SelectedRole).toBool();
    if (selected) {
        painter->fillRect(content, SVTheme::withOpacity(SVTheme::gold(), 0.08));
    }
    // The keyboard's row, while the list has keyboard focus.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (view && SVFocusRing::isShown(view) && view->currentIndex() == index) {
        painter->save();
        painter->setPen(QPen(SVTheme::withOpacity(SVTheme::gold(), 0.55), 1));
        painter->drawRect(QRectF(content).adjusted(2.5, 1.5, -2.5, -1.5));
        painter->restore();
    }
    painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), SVTheme::border());

    const Columns column = columns(content);
    const int boxSize = 13;
    const QRect box(column.check.left(), content.center().y() - boxSize / 2, boxSize, boxSize);
    SVIcon::paint(painter, box, selected ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                  selected ? SVTheme::gold() : SVTheme::muted());

    painter->setFont(SVTheme::font(13));
    painter->setPen(SVTheme::text());
    const QString name = index.data(Qt::DisplayRole).toString();
    QRect nameArea = column.name;
    // What the limiter took off sits at the name column's end, the name elided before it.
    const QString limiter = index.data(QueueListModel::LimiterTextRole).toString();
    if (!limiter.isEmpty()) {
        painter->save();
        painter->setFont(SVTheme::monoFont(11));
        painter->setPen(SVTheme::muted());
        const int width = painter->fontMetrics().horizontalAdvance(limiter);
        if (width + 40 < nameArea.width()) {
            painter->drawText(QRect(nameArea.right() - width, nameArea.top(), width + 1, nameArea.height()),
                              Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, limiter);
            nameArea.setRight(nameArea.right() - width - 8);
        }
        painter->restore();
    }
    // The folder under the name tells equal names from different folders apart.
    const QString folder = index.data(QueueListModel::FolderRole).toString();
    if (folder.isEmpty()) {
        painter->drawText(nameArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(name, Qt::ElideMiddle, nameArea.width()));
    } else {
        const int middle = nameArea.center().y() + 1;
        painter->drawText(QRect(nameArea.left(), nameArea.top(), nameArea.width(), middle - nameArea.top() + 2),
                          Qt::AlignBottom | Qt::AlignLeft | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(name, Qt::ElideMiddle, nameArea.width()));
        painter->save();
        painter->setFont(SVTheme::font(11));
        painter->setPen(SVTheme::muted());
        painter->drawText(QRect(nameArea.left(), middle + 2, nameArea.width(), nameArea.bottom() - middle - 2),
                          Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(folder, Qt::ElideLeft, nameArea.width()));
        painter->restore();
    }

    auto badgeOrigin = [](const QRect& area, const QSize& size) {
        return QPoint(area.left(), area.top() + (area.height() - size.height()) / 2);
    };
    const QString source = index.data(QueueListModel::SourceLabelRole).toString();
    const QSize sourceBadge = SVBadge::sizeFor(source, false);
    SVBadge::paint(painter, badgeOrigin(column.source, sourceBadge), source, SVTheme::info(), {});
    if (const QString channels = index.data(QueueListModel::ChannelsTextRole).toString(); !channels.isEmpty()) {
        painter->save();
        painter->setFont(SVTheme::font(11));
        painter->setPen(SVTheme::muted());
        const QRect rest = column.source.adjusted(sourceBadge.width() + 6, 0, 0, 0);
        painter->drawText(rest, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(channels, Qt::ElideRight, rest.width()));
        painter->restore();
    }

    painter->setFont(SVTheme::monoFont(11));
    painter->setPen(index.data(QueueListModel::HasLoudnessRole).toBool() ? SVTheme::text() : SVTheme::muted());
    const QString loudness = index.data(QueueListModel::LoudnessTextRole).toString();
    painter->drawText(column.loudness, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, loudness);
    // A file that could not be measured: the warning mark before its dash.
    if (!index.data(QueueListModel::AnalysisErrorRole).toString().isEmpty()) {
        const int markSize = 11;
        const int textWidth = painter->fontMetrics().horizontalAdvance(loudness);
        const QRect mark(column.loudness.right() - textWidth - 5 - markSize, content.center().y() - markSize / 2,
                         markSize, markSize);
        SVIcon::paint(painter, mark, QStringLiteral("exclamationmark.triangle"), SVTheme::warning());
    }

    const QString output = index.data(QueueListModel::OutputLabelRole).toString();
    SVBadge::paint(painter, badgeOrigin(column.output, SVBadge::sizeFor(output, false)), output, SVTheme::muted(), {});

    const auto kind = static_cast<Kind>(index.data(QueueListModel::StatusKindRole).toInt());
    if (index.data(QueueListModel::WaitingRole).toBool()) {
        StatusBadge::paintWaiting(painter, badgeOrigin(column.status, StatusBadge::waitingSize()));
    } else {
        StatusBadge::paint(painter, badgeOrigin(column.status, StatusBadge::sizeFor(kind)), kind, m_spinAngle);
    }

    // A running file's own thin bar along the foot of its row.
    if (const QVariant progress = index.data(QueueListModel::ProgressRole); progress.isValid()) {
        const QRect track(content.left(), content.bottom() - 1, content.width(), 2);
        painter->fillRect(track, SVTheme::withOpacity(SVTheme::border(), 0.8));
        const int filled = static_cast<int>(std::clamp(progress.toDouble(), 0.0, 1.0) * track.width() + 0.5);
        painter->fillRect(QRect(track.left(), track.top(), filled, track.height()),
                          kind == Kind::processing ? SVTheme::gold() : SVTheme::info());
    }

    const bool hovering = option.state & QStyle::State_MouseOver;
    const int crossSize = 10;
    const QRect cross(column.remove.center().x() - crossSize / 2 + 1, content.center().y() - crossSize / 2, crossSize,
                      crossSize);
    SVIcon::paint(painter, cross, QStringLiteral("xmark"), hovering ? SVTheme::error() : SVTheme::disabled());
    painter->restore();
}

QString QueueRowDelegate::removeToolTip(const QString& fileName)
{
    return L::removeFromQueue() + QStringLiteral(": ") + fileName;
}

bool QueueRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid() && columns(option.rect).remove.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), removeToolTip(index.data(Qt::DisplayRole).toString()), view);
        return true;
    }
    const QString analysisError = index.data(QueueListModel::AnalysisErrorRole).toString();
    if (event->type() == QEvent::ToolTip && !analysisError.isEmpty() &&
        columns(option.rect).loudness.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), analysisError, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool QueueRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress &&
        event->type() != QEvent::MouseButtonDblClick) {
        return false;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const Columns column = columns(option.rect);
    const QPoint position = mouse->position().toPoint();
    const QUuid id = index.data(QueueListModel::IdRole).toUuid();
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (column.check.contains(position)) {
        if (release) {
            Q_EMIT toggleSelectRequested(id);
        }
        return true;
    }
    if (column.name.contains(position)) {
        if (release) {
            Q_EMIT detailsRequested(id);
        }
        return true;
    }
    if (column.remove.contains(position)) {
        if (release) {
            Q_EMIT removeRequested(id);
        }
        return true;
    }
    return false;
}
