#pragma once

#include "SVChoice.h"

#include <QWidget>

// A row of segments, one per option; the segment whose value equals the
// selection is drawn on gold. Segments are told apart by position.
class SVSegmentedControl : public QWidget {
    Q_OBJECT

public:
    explicit SVSegmentedControl(QWidget* parent = nullptr);

    void setOptions(const SVChoices& options);
    const SVChoices& options() const { return m_options; }
    void setSelection(int value);
    int selection() const { return m_selection; }

    // The clickable rectangle of the segment at `index`.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user clicked a segment; `value` is already the selection.
    void selectionEdited(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SVChoices m_options;
    int m_selection = 0;
};
