#pragma once

#include <QFrame>

class QVBoxLayout;

// The frame of every settings panel: a column 12 apart, inset 16, on `panel`.
class SVCard : public QFrame {
    Q_OBJECT

public:
    explicit SVCard(QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
};
