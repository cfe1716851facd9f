#include "theme/controls/SVLabel.h"

#include <QLabel>
#include <QPalette>

namespace SVLabel {

QLabel* make(const QString& text, const QFont& font, const QColor& color, QWidget* parent, const QString& objectName,
             Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    if (!objectName.isEmpty()) {
        label->setObjectName(objectName);
    }
    label->setFont(font);
    if (alignment) {
        label->setAlignment(alignment);
    }
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, color);
    label->setPalette(colours);
    return label;
}

} // namespace SVLabel
