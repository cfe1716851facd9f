#pragma once

#include "SVChoice.h"

#include <QColor>
#include <QPushButton>

class QMenu;

// A borderless menu button whose face shows the current option's label and a
// chevron; its menu marks the current option with a check mark.
class SVDropdown : public QPushButton {
    Q_OBJECT

public:
    explicit SVDropdown(QWidget* parent = nullptr);

    void setOptions(const SVChoices& options);
    const SVChoices& options() const { return m_options; }
    void setSelection(int value);
    int selection() const { return m_selection; }
    // The label on the face: the first option with the selected value, or nothing.
    QString currentLabel() const;
    // Colour of the face's label (`text` unless a place tints it).
    void setLabelColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user chose an option; `value` is already the selection.
    void selectionEdited(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildMenu();

    SVChoices m_options;
    int m_selection = 0;
    QColor m_labelColor;
    QMenu* m_menu;
};
