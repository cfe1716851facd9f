#include "views/MainWindowView.h"

#include "controller/MainViewModel.h"

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

MainWindowView::MainWindowView(QWidget* parent)
    : QWidget(parent)
    , m_viewModel(new MainViewModel(MainViewModelServices::makeDefault(), MainViewModel::defaultMaxParallelJobs, this))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Sonavel"));
    setMinimumSize(900, 680);
    resize(980, 720);

    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(0x14, 0x14, 0x16));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    setPalette(dark);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Sonavel"), this), 0, Qt::AlignCenter);
}

// Defined here, where LauncherEntry.h is included, because destroying the owned launcher entry
// needs the complete type.
MainWindowView::~MainWindowView() = default;
