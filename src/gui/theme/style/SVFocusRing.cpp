#include "SVFocusRing.h"

#include "SVTheme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

namespace {

// A transparent child over its widget that paints only the ring.
class RingOverlay : public QWidget {
public:
    RingOverlay(QWidget* target, qreal radius)
        : QWidget(target)
        , m_target(target)
        , m_radius(radius)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(target->rect());
        target->installEventFilter(this);
        hide();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Show:
            setVisible(SVFocusRing::isShown(m_target));
            raise();
            break;
        case QEvent::Resize:
            setGeometry(m_target->rect());
            break;
        default:
            break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SVFocusRing::paint(&painter, rect(), m_radius);
        // A dark line inside the ring keeps it apart from a gold face underneath.
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal inset = SVFocusRing::width + 0.5;
        painter.setPen(QPen(SVTheme::bg(), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                                std::max<qreal>(1, m_radius - inset), std::max<qreal>(1, m_radius - inset));
    }

private:
    QWidget* m_target;
    qreal m_radius;
};

// Qt marks a window when focus moves by keyboard but never unmarks it: a
// press of the pointer does, so a clicked control shows no ring.
class PointerWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) {
            return false;
        }
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (!window->testAttribute(Qt::WA_KeyboardFocusChange)) {
            return false;
        }
        window->setAttribute(Qt::WA_KeyboardFocusChange, false);
        if (QWidget* focused = window->focusWidget()) {
            focused->update();
            for (QWidget* ring :
                 focused->findChildren<QWidget*>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly)) {
                ring->hide();
            }
        }
        return false;
    }
};

void watchPointer()
{
    static const bool installed = [] {
        QCoreApplication::instance()->installEventFilter(new PointerWatcher(QCoreApplication::instance()));
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

namespace SVFocusRing {

bool isShown(const QWidget* widget)
{
    watchPointer();
    return widget && widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paint(QPainter* painter, const QRectF& rect, qreal radius)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const qreal half = width / 2.0;
    QPainterPath ring;
    ring.addRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
    painter->setPen(QPen(SVTheme::gold(), width));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(ring);
    painter->restore();
}

void attach(QWidget* widget, qreal radius)
{
    watchPointer();
    new RingOverlay(widget, radius);
}

} // namespace SVFocusRing
