#include "Shortcuts.h"

namespace Shortcuts {

QKeySequence addFiles()
{
    return QKeySequence(Qt::CTRL | Qt::Key_O);
}

QKeySequence addFolder()
{
    return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
}

QKeySequence selectAll()
{
    return QKeySequence(Qt::CTRL | Qt::Key_A);
}

QKeySequence remove()
{
    return QKeySequence(Qt::Key_Delete);
}

QKeySequence process()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Return);
}

QKeySequence quit()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Q);
}

QString tooltip(const QString& text, const QKeySequence& keys)
{
    return text + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + u')';
}

} // namespace Shortcuts
