#pragma once

class QWidget;

// The questions the window asks before it does what cannot be taken back.
namespace WindowQuestions {
// Closing during a run: true stops the run and closes.
bool stopAndQuit(QWidget* window);
// Before tags are first written into the user's files: true writes them.
bool writeTags(QWidget* window);
} // namespace WindowQuestions
