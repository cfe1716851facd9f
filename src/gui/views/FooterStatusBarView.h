#pragma once

#include <QWidget>

class QLabel;
class SVElidedLabel;

// The bar along the bottom: the file count, and the output folder with its
// end kept visible.
class FooterStatusBarView : public QWidget {
    Q_OBJECT

public:
    explicit FooterStatusBarView(QWidget* parent = nullptr);

    void setLeadingText(const QString& text);
    void setTrailingText(const QString& text);
    QString leadingText() const;
    QString trailingText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_leading;
    SVElidedLabel* m_trailing;
};
