#pragma once

#include "theme/SVCard.h"

class MainViewModel;
class QCheckBox;
class QLabel;

// In tag mode, in place of the Format and Output panels: what the mode does, and whether file dates are kept.
class TagModeExplanationView : public SVCard {
    Q_OBJECT

public:
    explicit TagModeExplanationView(MainViewModel* viewModel, QWidget* parent = nullptr);

    QList<QWidget*> focusChain() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // The wrapped text's height at the label's width: the row of panels aligns them at the top and would
    // otherwise give it one line's.
    void fitText();

    MainViewModel* m_viewModel;
    QLabel* m_text;
    QCheckBox* m_keepDates;
};
