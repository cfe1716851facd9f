#pragma once

#include <QKeySequence>
#include <QString>

// The window's keyboard shortcuts, in one place so the tooltips name the same
// keys the window answers to.
namespace Shortcuts {
QKeySequence addFiles();
QKeySequence addFolder();
QKeySequence selectAll();
QKeySequence remove();
QKeySequence process();
QKeySequence quit();
// "Add Files (Ctrl+O)": a tooltip that names its key.
QString tooltip(const QString& text, const QKeySequence& keys);
} // namespace Shortcuts
