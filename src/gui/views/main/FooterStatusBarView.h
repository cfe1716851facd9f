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
    // A short note after the file count (why nothing can be processed, a saved report); empty hides it.
    void setNoteText(const QString& text);
    QString noteText() const;
    QString leadingText() const;
    QString trailingText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_leading;
    SVElidedLabel* m_note;
    SVElidedLabel* m_trailing;
};
