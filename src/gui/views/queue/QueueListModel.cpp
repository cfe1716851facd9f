#include "QueueListModel.h"

#include "StatusBadge.h"

#include "controller/BatchController.h"
#include "controller/StatusText.h"
#include "model/SourceAudioFormat.h"
#include "text/L.h"
#include "window/WindowModel.h"

namespace {
// Beyond this many changed check boxes one signal for all rows is cheaper.
constexpr int maxRowPreciseSelectionUpdates = 64;

QString formatName(SourceAudioFormat format)
{
    return SourceAudioFormats::rawValue(format).toUpper();
}
} // namespace

QueueListModel::QueueListModel(WindowModel* window, QObject* parent)
    : QAbstractListModel(parent)
    , m_window(window)
    , m_controller(window->controller())
    , m_shownSelection(window->selectedIDs())
    , m_outputMode(window->controller()->settings().outputFormatMode)
{
    recountSpinning();
    connect(m_controller, &BatchController::queueItemsAboutToBeAppended, this,
            [this](int first, int last) { beginInsertRows({}, first, last); });
    connect(m_controller, &BatchController::queueItemsAppended, this, [this](int first, int last) {
        endInsertRows();
        noteSpinning(first, last);
    });
    connect(m_controller, &BatchController::queueItemsAboutToBeRemoved, this, [this](int first, int last) {
        forgetSpinning(first, last);
        beginRemoveRows({}, first, last);
    });
    connect(m_controller, &BatchController::queueItemsRemoved, this, [this] { endRemoveRows(); });
    connect(m_controller, &BatchController::queueAboutToBeReset, this, [this] { beginResetModel(); });
    connect(m_controller, &BatchController::queueReset, this, [this] {
        endResetModel();
        recountSpinning();
    });
    connect(m_controller, &BatchController::queueItemChanged, this, [this](int row) {
        if (row < 0 || row >= rowCount()) {
            return;
        }
        const bool hadAny = hasSpinningRows();
        const AudioFileItem& item = itemAt(row);
        if (StatusBadge::spins(item.status.kind())) {
            m_spinningIDs.insert(item.id);
        } else {
            m_spinningIDs.remove(item.id);
            m_progress.remove(item.id);
        }
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed);
        announceSpinning(hadAny);
    });
    connect(m_controller, &BatchController::itemProgressChanged, this, [this](const QUuid& id, double fraction) {
        const int row = m_controller->rowOf(id);
        // A late report for a file that has ended is not shown.
        if (row < 0 || !StatusBadge::spins(itemAt(row).status.kind())) {
            return;
        }
        // Never back: a job's passes may overlap.
        m_progress.insert(id, std::max(fraction, m_progress.value(id, 0)));
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed, {ProgressRole});
    });
    connect(window, &WindowModel::selectedIDsChanged, this, &QueueListModel::selectionChanged);
    connect(m_controller, &BatchController::settingsChanged, this, &QueueListModel::settingsChanged);
}

int QueueListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_controller->queue().size());
}

const AudioFileItem& QueueListModel::itemAt(int row) const
{
    return m_controller->queue().at(row);
}

bool QueueListModel::isSpinning(int row) const
{
    return row >= 0 && row < rowCount() && StatusBadge::spins(itemAt(row).status.kind());
}

QString QueueListModel::loudnessText(const AudioFileItem& item)
{
    if (!item.measuredLUFS) {
        return QStringLiteral("—");
    }
    return L::decimal(*item.measuredLUFS, 1) + QStringLiteral(" LUFS");
}

bool QueueListModel::showsOutputLoudness(const AudioFileItem& item)
{
    return item.measuredLUFS && item.result && !item.result->tags &&
           (item.result->measuredLUFS || item.result->finalLUFS);
}

bool QueueListModel::showsOutputLoudness() const
{
    bool any = false;
    for (const AudioFileItem& item : m_controller->queue()) {
        if (!item.measuredLUFS) {
            continue;
        }
        if (!showsOutputLoudness(item)) {
            return false;
        }
        any = true;
    }
    return any;
}

QString QueueListModel::folderText(const AudioFileItem& item)
{
    // The folder that was imported and the ones below it, so tracks of two albums with the same name
    // differ; for a file given on its own, the folder it is in.
    const QStringList parents = item.sourceURL.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash)
                                    .toLocalFile()
                                    .split(u'/', Qt::SkipEmptyParts);
    const qsizetype depth = item.fromFolder ? item.relativePath.count(u'/') + 1 : 1;
    return parents.mid(std::max<qsizetype>(0, parents.size() - depth)).join(u'/');
}

QString QueueListModel::outputLabel(const AudioFileItem& item, OutputFormatMode mode)
{
    if (mode == OutputFormatMode::keepOriginal) {
        return formatName(item.sourceFormat);
    }
    return OutputFormatModes::label(mode);
}

QVariant QueueListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const AudioFileItem& item = itemAt(index.row());
    switch (role) {
    case ProgressRole:
        if (const auto found = m_progress.constFind(item.id); found != m_progress.constEnd()) {
            return *found;
        }
        return {};
    case Qt::DisplayRole:
        return item.fileName();
    case Qt::ToolTipRole:
        return item.result && item.result->limiterReduction
                   ? item.fileName() + u'\n' + L::limiterTook(*item.result->limiterReduction)
                   : item.fileName();
    case LimiterTextRole:
        return item.result && item.result->limiterReduction ? L::limiterTook(*item.result->limiterReduction)
                                                            : QString();
    case IdRole:
        return item.id;
    case SelectedRole:
        return m_window->selectedIDs().contains(item.id);
    case StatusKindRole:
        return static_cast<int>(item.status.kind());
    case SourceLabelRole:
        return formatName(item.sourceFormat);
    case LoudnessTextRole:
        return loudnessText(item);
    case HasLoudnessRole:
        return item.measuredLUFS.has_value();
    case OutputLabelRole:
        return outputLabel(item, m_controller->settings().outputFormatMode);
    case AnalysisErrorRole:
        return item.measuredLUFS ? QString() : StatusText::analysisError(item).value_or(QString());
    case WaitingRole:
        return m_controller->isWaitingForAnalysis(item.id);
    case FolderRole:
        return folderText(item);
    case ChannelsTextRole:
        // A video with more than one audio track shows how many; each is normalised.
        if (item.measurement && item.measurement->tracks.size() > 1) {
            return L::audioTrackCount(int(item.measurement->tracks.size()));
        }
        return item.measurement && item.measurement->channels > 0 ? L::channels(item.measurement->channels) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> QueueListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(SelectedRole, "selected");
    names.insert(StatusKindRole, "statusKind");
    names.insert(SourceLabelRole, "sourceLabel");
    names.insert(LoudnessTextRole, "loudnessText");
    names.insert(HasLoudnessRole, "hasLoudness");
    names.insert(OutputLabelRole, "outputLabel");
    names.insert(LimiterTextRole, "limiterText");
    return names;
}

void QueueListModel::noteSpinning(int first, int last)
{
    const bool hadAny = hasSpinningRows();
    for (int row = first; row <= last && row < rowCount(); ++row) {
        if (StatusBadge::spins(itemAt(row).status.kind())) {
            m_spinningIDs.insert(itemAt(row).id);
        }
    }
    announceSpinning(hadAny);
}

void QueueListModel::forgetSpinning(int first, int last)
{
    const bool hadAny = hasSpinningRows();
    for (int row = first; row <= last && row < rowCount(); ++row) {
        m_spinningIDs.remove(itemAt(row).id);
    }
    announceSpinning(hadAny);
}

void QueueListModel::recountSpinning()
{
    const bool hadAny = hasSpinningRows();
    m_spinningIDs.clear();
    noteSpinning(0, rowCount() - 1);
    announceSpinning(hadAny);
}

void QueueListModel::announceSpinning(bool hadAny)
{
    if (hadAny != hasSpinningRows()) {
        Q_EMIT spinningRowsChanged(hasSpinningRows());
    }
}

void QueueListModel::selectionChanged()
{
    const QSet<QUuid>& current = m_window->selectedIDs();
    QSet<QUuid> changed = current;
    changed.unite(m_shownSelection);
    changed.subtract(QSet<QUuid>(current).intersect(m_shownSelection));
    m_shownSelection = current;
    if (changed.isEmpty() || rowCount() == 0) {
        return;
    }
    if (changed.size() > maxRowPreciseSelectionUpdates) {
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
        return;
    }
    for (const QUuid& id : std::as_const(changed)) {
        const int row = m_controller->rowOf(id);
        if (row >= 0) {
            Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
        }
    }
}

void QueueListModel::settingsChanged()
{
    const OutputFormatMode mode = m_controller->settings().outputFormatMode;
    if (mode == m_outputMode) {
        return;
    }
    m_outputMode = mode;
    if (rowCount() > 0) {
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {OutputLabelRole});
    }
}
