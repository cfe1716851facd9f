#pragma once

#include "theme/controls/SVCard.h"

class BatchController;
class WindowModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SVElidedLabel;

// Output folder, reveal-when-done and the file-name prefix.
class OutputSettingsView : public SVCard {
    Q_OBJECT

public:
    explicit OutputSettingsView(WindowModel* window, QWidget* parent = nullptr);

    // Its focusable controls in reading order.
    QList<QWidget*> focusChain() const;

private:
    void refresh();
    void refreshWarning();

    WindowModel* m_window;
    BatchController* m_controller;
    SVElidedLabel* m_destination;
    QWidget* m_warningRow;
    QLabel* m_warning;
    QCheckBox* m_reveal;
    QCheckBox* m_skip;
    QCheckBox* m_addPrefix;
    QLineEdit* m_prefix;
    QWidget* m_choose = nullptr;
};
