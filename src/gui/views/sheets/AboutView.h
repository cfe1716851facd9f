#pragma once

#include <QDialog>

// The about sheet: name, version and maker.
class AboutView : public QDialog {
    Q_OBJECT

public:
    explicit AboutView(QWidget* parent = nullptr);
};
