#pragma once

#include "CompletionView.h"

class WindowModel;

// The completion screen of the window model's last run: its summary, the files that need
// attention, the verdict against a delivery target, the report and the output folder's reveal.
class CompletionScreen : public CompletionView {
    Q_OBJECT

public:
    explicit CompletionScreen(WindowModel* window, QWidget* parent = nullptr);

private:
    void update();
    void revealOutputFolder();

    WindowModel* m_window;
};
