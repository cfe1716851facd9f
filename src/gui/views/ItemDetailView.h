#pragma once

#include "model/AudioFileItem.h"

#include <QDialog>

class QPlainTextEdit;
class QToolButton;

// The sheet of one queue item: its status explained and, for a failure with
// technical details, a "Details" disclosure with a selectable text well. It
// shows the item as it was when the sheet opened.
class ItemDetailView : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 460;
    static constexpr int heightWithDetails = 360;
    static constexpr int heightWithoutDetails = 200;

    explicit ItemDetailView(const AudioFileItem& item, QWidget* parent = nullptr);

    const AudioFileItem& item() const { return m_item; }
    bool showsDetails() const { return m_showDetails; }
    void setShowDetails(bool show);

    // The message line: the status's own message, or its badge label.
    static QString messageFor(const AudioFileItem& item);
    // The source's loudness, true peak and range, and after a render what the output measured;
    // empty when nothing was measured.
    static QString measurementsFor(const AudioFileItem& item);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AudioFileItem m_item;
    bool m_showDetails = false;
    QToolButton* m_disclosure = nullptr;
    QPlainTextEdit* m_detailsWell = nullptr;
};
