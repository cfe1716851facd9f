#pragma once

#include "model/OutputFormatMode.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QUuid>

class BatchController;
class WindowModel;
struct AudioFileItem;

// The controller's queue as a list model. It follows the controller's row
// signals, so one item's change touches one row and nothing is rebuilt.
class QueueListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SelectedRole,
        StatusKindRole,
        SourceLabelRole,
        LoudnessTextRole,
        HasLoudnessRole,
        OutputLabelRole,
        // Why the file could not be measured, or nothing.
        AnalysisErrorRole,
        // How far a running file's job is, 0 to 1; nothing for a file not running.
        ProgressRole,
        // "limiter -4.2 dB" once the limiter took something off, else empty.
        LimiterTextRole,
        // Queued for the analysis run, its measuring not started.
        WaitingRole,
        // The folder the file was found in, relative to the import; empty for a file given on its own.
        FolderRole,
        // "stereo", "mono", "6 ch" once measured, else empty.
        ChannelsTextRole,
    };

    explicit QueueListModel(WindowModel* window, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const AudioFileItem& itemAt(int row) const;
    // Whether any item shows a spinning status.
    bool hasSpinningRows() const { return !m_spinningIDs.isEmpty(); }
    bool isSpinning(int row) const;

    static QString loudnessText(const AudioFileItem& item);
    // Whether the item's loudness is its written output's reading rather than the source's.
    static bool showsOutputLoudness(const AudioFileItem& item);
    // Whether every row that shows a loudness shows an output's (and at least one does).
    bool showsOutputLoudness() const;
    static QString folderText(const AudioFileItem& item);
    static QString outputLabel(const AudioFileItem& item, OutputFormatMode mode);

Q_SIGNALS:
    void spinningRowsChanged(bool any);

private:
    void noteSpinning(int first, int last);
    void forgetSpinning(int first, int last);
    void recountSpinning();
    void selectionChanged();
    void settingsChanged();
    void announceSpinning(bool hadAny);

    WindowModel* m_window;
    BatchController* m_controller;
    QSet<QUuid> m_shownSelection;
    OutputFormatMode m_outputMode;
    QSet<QUuid> m_spinningIDs;
    QHash<QUuid, double> m_progress;
};
