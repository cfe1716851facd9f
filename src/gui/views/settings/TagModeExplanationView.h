#pragma once

#include "theme/controls/SVCard.h"

class BatchController;
class QCheckBox;
class QLabel;

// In tag mode, in place of the Format and Output panels: what the mode does, and whether file dates are kept.
class TagModeExplanationView : public SVCard {
    Q_OBJECT

public:
    explicit TagModeExplanationView(BatchController* controller, QWidget* parent = nullptr);

    QList<QWidget*> focusChain() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // The wrapped text's height at the label's width: the row of panels aligns them at the top and would
    // otherwise give it one line's.
    void fitText();

    BatchController* m_controller;
    QLabel* m_text;
    QCheckBox* m_keepDates;
};
