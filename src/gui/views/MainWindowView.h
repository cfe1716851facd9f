#pragma once

#include <QWidget>

class MainViewModel;

// The one main window. Placeholder content until the views land.
class MainWindowView : public QWidget {
    Q_OBJECT

public:
    explicit MainWindowView(QWidget* parent = nullptr);
    ~MainWindowView() override;

    MainViewModel* viewModel() const { return m_viewModel; }

private:
    MainViewModel* m_viewModel;
};
