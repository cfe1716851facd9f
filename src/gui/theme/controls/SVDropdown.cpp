#include "SVDropdown.h"

#include "SVMenuKeys.h"

#include "theme/style/SVFocusRing.h"
#include "theme/style/SVIcon.h"
#include "theme/style/SVTheme.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int horizontalInset = 10;
constexpr int verticalInset = 6;
constexpr int chevronSize = 9;
constexpr int chevronGap = 8;
} // namespace

SVDropdown::SVDropdown(QWidget* parent)
    : QPushButton(parent)
    , m_labelColor(SVTheme::text())
    , m_menu(new QMenu(this))
{
    setFont(SVTheme::font(12));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMenu(m_menu);
    m_menu->setObjectName(QStringLiteral("dropdownMenu"));
    SVMenuKeys::attach(m_menu);
    // The menu is never narrower than the face it drops from.
    connect(m_menu, &QMenu::aboutToShow, this, [this] { m_menu->setMinimumWidth(width()); });
}

void SVDropdown::setOptions(const SVChoices& options)
{
    m_options = options;
    rebuildMenu();
    updateGeometry();
    update();
}

void SVDropdown::setSelection(int value)
{
    if (m_selection == value) {
        return;
    }
    m_selection = value;
    rebuildMenu();
    update();
}

QString SVDropdown::currentLabel() const
{
    for (const SVChoice& option : m_options) {
        if (option.value == m_selection) {
            return option.label;
        }
    }
    return {};
}

void SVDropdown::setLabelColor(const QColor& color)
{
    m_labelColor = color;
    update();
}

void SVDropdown::rebuildMenu()
{
    m_menu->clear();
    const QIcon check = SVIcon::icon(QStringLiteral("checkmark"), 12, SVTheme::text());
    for (const SVChoice& option : m_options) {
        QAction* action = m_menu->addAction(option.label);
        if (option.value == m_selection) {
            action->setIcon(check);
            action->setIconVisibleInMenu(true);
        }
        connect(action, &QAction::triggered, this, [this, value = option.value] {
            setSelection(value);
            Q_EMIT selectionEdited(value);
        });
    }
}

QSize SVDropdown::sizeHint() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const SVChoice& option : m_options) {
        widest = std::max(widest, SVTheme::textWidth(font(), option.label));
    }
    return {widest + chevronGap + chevronSize + 2 * horizontalInset, metrics.height() + 2 * verticalInset};
}

QSize SVDropdown::minimumSizeHint() const
{
    return sizeHint();
}

void SVDropdown::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    painter.fillPath(shape, SVTheme::panel2());
    painter.setPen(QPen(SVTheme::border(), 1));
    painter.drawPath(shape);
    painter.setClipPath(shape);

    const QRect content = rect().adjusted(horizontalInset, verticalInset, -horizontalInset, -verticalInset);
    const QRect chevron(content.right() - chevronSize + 1, content.center().y() - chevronSize / 2, chevronSize,
                        chevronSize);
    SVIcon::paint(&painter, chevron, QStringLiteral("chevron.up.chevron.down"), SVTheme::muted());

    QRect labelRect = content;
    labelRect.setRight(chevron.left() - chevronGap);
    painter.setFont(font());
    painter.setPen(isEnabled() ? m_labelColor : SVTheme::disabled());
    painter.drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(currentLabel(), Qt::ElideRight, labelRect.width()));
    if (SVFocusRing::isShown(this)) {
        painter.setClipping(false);
        SVFocusRing::paint(&painter, rect(), 7);
    }
}
