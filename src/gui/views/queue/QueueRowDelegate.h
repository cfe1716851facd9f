#pragma once

#include <QStyledItemDelegate>
#include <QUuid>

// Paints one queue row (check box, name, badges, loudness, status, remove
// button) without any widget per row, and turns clicks on its parts into requests.
class QueueRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Two lines: the name over its folder.
    static constexpr int rowHeight = 40;
    static constexpr int horizontalInset = 14;
    static constexpr int columnSpacing = 12;
    static constexpr int checkWidth = 18;
    static constexpr int sourceWidth = 104;
    // Room for its caption, "LOUDNESS (SOURCE)" in either language.
    static constexpr int loudnessWidth = 168;
    static constexpr int outputWidth = 60;
    static constexpr int statusWidth = 96;
    static constexpr int removeWidth = 20;

    struct Columns {
        QRect check;
        QRect name;
        QRect source;
        QRect loudness;
        QRect output;
        QRect status;
        QRect remove;
    };
    // The column rectangles of a row (or the header) occupying `row`.
    static Columns columns(const QRect& row);

    explicit QueueRowDelegate(QObject* parent = nullptr);

    // The angle of every spinning status icon, driven by one clock in the view.
    void setSpinAngle(qreal angle) { m_spinAngle = angle; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // The remove button's tooltip: what it does and to which file.
    static QString removeToolTip(const QString& fileName);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void toggleSelectRequested(const QUuid& id);
    void removeRequested(const QUuid& id);
    void detailsRequested(const QUuid& id);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    qreal m_spinAngle = 0;
};
