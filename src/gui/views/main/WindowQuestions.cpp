#include "WindowQuestions.h"

#include "text/L.h"

#include <QMessageBox>
#include <QPushButton>

namespace WindowQuestions {

bool stopAndQuit(QWidget* window)
{
    // No icon: the buttons say what each answer does, and Qt's question bubble looks out of place.
    QMessageBox question(QMessageBox::NoIcon, window->windowTitle(), L::stopProcessingAndQuit(), QMessageBox::NoButton,
                         window);
    question.setObjectName(QStringLiteral("quitQuestion"));
    QPushButton* stopButton = question.addButton(L::stopAndQuit(), QMessageBox::DestructiveRole);
    QPushButton* keep = question.addButton(L::keepProcessing(), QMessageBox::RejectRole);
    question.setDefaultButton(keep);
    question.setEscapeButton(keep);
    question.exec();
    return question.clickedButton() == stopButton;
}

bool writeTags(QWidget* window)
{
    QMessageBox question(QMessageBox::Question, L::tagConfirmationTitle(), L::tagConfirmation(), QMessageBox::NoButton,
                         window);
    question.setObjectName(QStringLiteral("tagQuestion"));
    QPushButton* write = question.addButton(L::tagConfirmationAccept(), QMessageBox::AcceptRole);
    QPushButton* cancel = question.addButton(QMessageBox::Cancel);
    question.setDefaultButton(write);
    question.setEscapeButton(cancel);
    question.exec();
    return question.clickedButton() == write;
}

} // namespace WindowQuestions
