#pragma once

#include <QWidget>

class WindowModel;
class LevelSettingsView;
class QBoxLayout;

// The three settings panels: side by side, top-aligned, when the row fits the
// width, stacked otherwise; it switches as the width changes.
class SettingsPanelsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelSpacing = 14;

    explicit SettingsPanelsView(WindowModel* window, QWidget* parent = nullptr);

    bool isStacked() const;
    // The narrowest width at which the three fit in a row.
    int rowWidth() const;

    // The panels' focusable controls, panel after panel.
    QList<QWidget*> focusChain() const;

    // Stores every field's text now; false when one is invalid (see LevelSettingsView).
    bool commitEdits();
    QString invalidReason() const;

    // As narrow as one panel: the row must never hold the window wide.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void validityChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(int width);
    void showTagMode(bool tagMode);
    QList<QWidget*> visiblePanels() const;
    LevelSettingsView* level() const;

    QBoxLayout* m_layout;
    QList<QWidget*> m_panels;
    QWidget* m_tagPanel = nullptr;
};
