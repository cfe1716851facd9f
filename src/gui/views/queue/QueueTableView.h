#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QUuid>

class BatchController;
class WindowModel;
class QLabel;
class QListView;
class QPainterPath;
class QHBoxLayout;
class QKeyEvent;
class QMouseEvent;
class QTimer;
class QueueListModel;
class QueueRowDelegate;
class SVIconButton;

// The queue table: a header with the select-all box and the column captions
// over a scrolling list that takes the height it is given, or the empty line.
class QueueTableView : public QFrame {
    Q_OBJECT

public:
    // The rows the list always keeps room for, fewer when the queue is shorter.
    static constexpr int minimumVisibleRows = 5;

    explicit QueueTableView(WindowModel* window, QWidget* parent = nullptr);

    QueueListModel* model() const { return m_model; }
    QListView* listView() const { return m_list; }
    QueueRowDelegate* delegate() const { return m_delegate; }
    // The header's controls that Tab reaches before the list: select all, the loudness overview.
    QList<QWidget*> headerFocusChain() const;
    // The row the keyboard is on, -1 for none.
    int currentRow() const;
    // The table's height with `rows` rows in view.
    int heightForRows(int rows) const;

Q_SIGNALS:
    void toggleSelectRequested(const QUuid& id);
    // Rows to add to the selection at once (a Shift range).
    void selectRequested(const QList<QUuid>& ids);
    void toggleSelectAllRequested();
    void removeRequested(const QUuid& id);
    void detailsRequested(const QUuid& id);
    // The header's chart button: the queue's loudness overview.
    void overviewRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    void updateRows();
    void updateSelectAll();
    void updateLoudnessCaption();
    void updateSpinner();
    void spinTick();
    void alignHeaderWithScrollBar();
    // Keyboard and modifier-click handling of the list; true when consumed.
    bool handleKey(QKeyEvent* event);
    bool handlePress(QMouseEvent* event);
    void moveCurrent(int row);
    // Selects every row from the anchor to `row` that is not selected yet.
    void extendSelectionTo(int row);
    void toggleRow(int row);
    QUuid idAt(int row) const;
    void clipListToCorners();
    // The rounded outline of a table occupying `rect`.
    static QPainterPath shape(const QRect& rect);

    WindowModel* m_window;
    BatchController* m_controller;
    QueueListModel* m_model;
    QueueRowDelegate* m_delegate;
    QWidget* m_header = nullptr;
    QHBoxLayout* m_headerLayout = nullptr;
    SVIconButton* m_overview = nullptr;
    SVIconButton* m_selectAll = nullptr;
    QLabel* m_loudnessCaption = nullptr;
    QWidget* m_emptyState;
    QLabel* m_emptyLabel;
    QListView* m_list;
    QTimer* m_spinTimer;
    QElapsedTimer m_spinClock;
    int m_anchorRow = -1;
    // A modifier click was taken on press: its release must not reach the row's parts.
    bool m_ignoreNextRelease = false;
};
