#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class SVMenuButton;
class SVElidedLabel;

// The bar across the top: maker's mark, title, status text, language menu,
// Licenses and About, and the process button on the idle screen.
class AppToolbarView : public QWidget {
    Q_OBJECT

public:
    explicit AppToolbarView(QWidget* parent = nullptr);

    void setStatusText(const QString& text);
    void setProcessButtonTitle(const QString& title);
    void setCanProcess(bool canProcess);
    void setShowProcessButton(bool show);
    void setProcessToolTip(const QString& toolTip);
    // Its focusable controls in reading order.
    QList<QWidget*> focusChain() const;

    QMenu* languageMenu() const { return m_languageMenu; }

Q_SIGNALS:
    void processRequested();
    void licensesRequested();
    void aboutRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildLanguageMenu();

    SVElidedLabel* m_status;
    SVMenuButton* m_languageButton;
    QPushButton* m_licenses = nullptr;
    QPushButton* m_about = nullptr;
    QMenu* m_languageMenu;
    QPushButton* m_process;
    QWidget* m_processGap;
};
