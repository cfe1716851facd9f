#pragma once

#include <QWidget>

// The support window's content and frame: thanks, the two optional links and
// Close. Its texts are made once, in the language current when it is built.
class SupportView : public QWidget {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 380;
    static constexpr int fixedHeight = 460;

    explicit SupportView(QWidget* parent = nullptr);

Q_SIGNALS:
    // After the window has closed, by "Close" or by its title bar.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
};
