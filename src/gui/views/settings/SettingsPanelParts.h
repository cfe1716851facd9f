#pragma once

#include <QString>

class QCheckBox;
class QLabel;
class QLayout;
class QVBoxLayout;
class QWidget;

// The small pieces the three settings panels share.
namespace SettingsPanelParts {
// A field caption: 12 points, `muted`.
QLabel* caption(const QString& text, QWidget* parent);
// A unit beside a number field.
QLabel* unit(const QString& text, QWidget* parent);
// A check box with its label in 13 points and a gold mark.
QCheckBox* checkBox(const QString& objectName, const QString& text, QWidget* parent);
// A column 4 apart of a caption and its control.
QVBoxLayout* fieldGroup(QLabel* caption, QWidget* control);
QVBoxLayout* fieldGroup(QLabel* caption, QLayout* control);
// The English or Russian text, by the current language.
QString pick(const char16_t* english, const char16_t* russian);
} // namespace SettingsPanelParts
