#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QUuid>

class MainViewModel;
class QLabel;
class QListView;
class QPainterPath;
class QHBoxLayout;
class QTimer;
class QueueListModel;
class QueueRowDelegate;
class SVIconButton;

// The queue table: a header with the select-all box and the column captions
// over a scrolling list at most 240 points tall, or the empty line.
class QueueTableView : public QFrame {
    Q_OBJECT

public:
    static constexpr int maxListHeight = 240;

    explicit QueueTableView(MainViewModel* viewModel, QWidget* parent = nullptr);

    QueueListModel* model() const { return m_model; }
    QListView* listView() const { return m_list; }
    QueueRowDelegate* delegate() const { return m_delegate; }

Q_SIGNALS:
    void toggleSelectRequested(const QUuid& id);
    void toggleSelectAllRequested();
    void removeRequested(const QUuid& id);
    void detailsRequested(const QUuid& id);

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
    void updateSpinner();
    void spinTick();
    void alignHeaderWithScrollBar();
    void clipListToCorners();
    // The rounded outline of a table occupying `rect`.
    static QPainterPath shape(const QRect& rect);

    MainViewModel* m_viewModel;
    QueueListModel* m_model;
    QueueRowDelegate* m_delegate;
    QWidget* m_header = nullptr;
    QHBoxLayout* m_headerLayout = nullptr;
    SVIconButton* m_selectAll = nullptr;
    QWidget* m_emptyState;
    QLabel* m_emptyLabel;
    QListView* m_list;
    QTimer* m_spinTimer;
    QElapsedTimer m_spinClock;
};
