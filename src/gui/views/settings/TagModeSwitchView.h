#pragma once

#include <QWidget>

class BatchController;
class SVSegmentedControl;

// "Render copies" / "Write loudness tags": whether a run renders copies or writes tags into the sources.
class TagModeSwitchView : public QWidget {
    Q_OBJECT

public:
    explicit TagModeSwitchView(BatchController* controller, QWidget* parent = nullptr);

    SVSegmentedControl* control() const { return m_control; }

private:
    void refresh();

    BatchController* m_controller;
    SVSegmentedControl* m_control;
};
