#pragma once

#include <QWidget>

class MainViewModel;
class SVSegmentedControl;

// "Render copies" / "Write loudness tags": whether a run renders copies or writes tags into the sources.
class TagModeSwitchView : public QWidget {
    Q_OBJECT

public:
    explicit TagModeSwitchView(MainViewModel* viewModel, QWidget* parent = nullptr);

    SVSegmentedControl* control() const { return m_control; }

private:
    void refresh();

    MainViewModel* m_viewModel;
    SVSegmentedControl* m_control;
};
