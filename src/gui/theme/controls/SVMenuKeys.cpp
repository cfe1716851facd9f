#include "SVMenuKeys.h"

#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

namespace {

bool reachable(const QAction* action)
{
    return action->isVisible() && action->isEnabled() && !action->isSeparator();
}

class HomeEndFilter : public QObject {
public:
    explicit HomeEndFilter(QMenu* menu)
        : QObject(menu)
        , m_menu(menu)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_menu || event->type() != QEvent::KeyPress) {
            return false;
        }
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Home && key != Qt::Key_End) {
            return false;
        }
        QList<QAction*> actions = m_menu->actions();
        if (key == Qt::Key_End) {
            std::reverse(actions.begin(), actions.end());
        }
        for (QAction* action : actions) {
            if (reachable(action)) {
                m_menu->setActiveAction(action);
                return true;
            }
        }
        return true;
    }

private:
    QMenu* m_menu;
};

} // namespace

void SVMenuKeys::attach(QMenu* menu)
{
    menu->installEventFilter(new HomeEndFilter(menu));
}
