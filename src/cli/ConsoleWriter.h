#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <cstdio>

// Standard output for results, standard error for everything else. On a
// terminal, standard error also holds one progress line that redraws in place.
class ConsoleWriter {
public:
    ConsoleWriter(std::FILE* out = stdout, std::FILE* err = stderr);

    bool progressIsInteractive() const { return m_errIsTerminal; }

    void printResult(const QString& line);
    // With --json the human result lines move to standard error and standard output holds only JSON.
    void setResultsToError(bool toError) { m_resultsToError = toError; }
    // One line of JSON on standard output.
    void printJson(const QByteArray& line);
    void printMessage(const QString& line);
    // Redraws the progress line; does nothing unless standard error is a terminal. At most every
    // minimumRedrawMs: a line coming sooner is drawn when that time is up, unless a newer one replaces it.
    static constexpr int minimumRedrawMs = 100;
    void showProgress(const QString& line);
    void clearProgress();

private:
    void write(std::FILE* stream, const QString& text);
    void drawProgress(const QString& line);
    int terminalColumns() const;

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_errIsTerminal = false;
    bool m_progressShown = false;
    bool m_resultsToError = false;
    QElapsedTimer m_lastDrawn;
    QString m_pendingProgress;
    QTimer m_pendingTimer;
};
