#pragma once

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>

class ImportDropZoneView;
class QPushButton;
class QueueTableView;
class SettingsPanelsView;
class TagModeSwitchView;
class WindowModel;

// The idle screen: the import zone, the settings strip with the tag mode switch, the settings
// panels and the queue, in one scrolling column. The panels fold into their summary line when
// they would leave the queue too few rows, unless the user chose otherwise.
class IdleScreenView : public QScrollArea {
    Q_OBJECT

public:
    explicit IdleScreenView(WindowModel* window, QWidget* parent = nullptr);

    ImportDropZoneView* dropZone() const { return m_dropZone; }
    SettingsPanelsView* panels() const { return m_panels; }
    // The import zone, the strip, the switch, the panels, the queue's header and its list.
    QList<QWidget*> focusChain() const;
    // Follows the queue and the settings: the import zone's state, the strip's summary and the fold.
    void refresh();

Q_SIGNALS:
    void detailsRequested(const QUuid& id);
    void overviewRequested();
    // The panels' text became valid or invalid.
    void validityChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* createSettingsToggle(QWidget* parent);
    void updateFold();
    QString settingsSummary() const;

    WindowModel* m_window;
    QWidget* m_column;
    ImportDropZoneView* m_dropZone;
    QPushButton* m_settingsToggle;
    TagModeSwitchView* m_tagModeSwitch;
    SettingsPanelsView* m_panels;
    QueueTableView* m_table;
};
