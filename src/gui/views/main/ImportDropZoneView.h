#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QMimeData;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;

// The import zone: a drop target for files and folders from any file manager,
// the buttons of the open panels and the queue-wide actions.
class ImportDropZoneView : public QWidget {
    Q_OBJECT

public:
    struct State {
        qint64 fileCount = 0;
        qint64 folderCount = 0;
        std::optional<QString> importNotice;
        bool canAnalyze = false;
        bool isAnalyzing = false;
        bool hasSelection = false;

        bool operator==(const State&) const = default;
    };

    explicit ImportDropZoneView(QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return m_state; }
    bool isDragOver() const { return m_dragOver; }

    // The local files among `urls`: what a drop hands on.
    static QList<QUrl> fileURLs(const QList<QUrl>& urls);

    // The drag highlight, also shown while files are dragged anywhere over the idle window.
    void setDragOver(bool over);
    // Whether a drag carrying `data` is taken, and the drop of it.
    static bool accepts(const QMimeData* data);
    void drop(const QMimeData* data);
    QSize minimumSizeHint() const override;
    // The visible buttons in reading order.
    QList<QWidget*> focusChain() const;

Q_SIGNALS:
    void selectFilesRequested();
    void selectFolderRequested();
    void importURLsRequested(const QList<QUrl>& urls);
    void analyzeRequested();
    void removeSelectedRequested();
    void clearQueueRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void arrangeLoadedRow();
    int buttonsWidth() const;

    State m_state;
    bool m_dragOver = false;
    qreal m_highlight = 0;
    QVariantAnimation* m_highlightAnimation;
    QVBoxLayout* m_layout;
    QBoxLayout* m_loadedRow = nullptr;
    QWidget* m_emptyState;
    QWidget* m_loadedState;
    QLabel* m_filesLoaded;
    QLabel* m_folders;
    QLabel* m_notice;
    QList<QPushButton*> m_emptyButtons;
    QList<QPushButton*> m_loadedButtons;
    QPushButton* m_analyze;
    QPushButton* m_removeSelected;
};
