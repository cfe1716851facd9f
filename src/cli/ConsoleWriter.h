#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <utility>

// Standard output for results, standard error for everything else. On a
// terminal, standard error also holds one progress line that redraws in place.
class ConsoleWriter {
public:
    ConsoleWriter(std::FILE* out = stdout, std::FILE* err = stderr);
    ~ConsoleWriter();
    ConsoleWriter(const ConsoleWriter&) = delete;
    ConsoleWriter& operator=(const ConsoleWriter&) = delete;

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
    // Lines printed from hold() until release() go out at release(), in the order printed, each run of lines
    // for one stream in one write: the thousands of lines a run ends with cost a few writes.
    void hold();
    void release();
    // Holds the lines printed until the event loop is next idle: the lines of a burst of finished files (a
    // re-run settles dozens in one turn) go out together, as soon as the burst is over.
    void holdUntilIdle();

private:
    void write(std::FILE* stream, const QString& text);
    void writeBytes(std::FILE* stream, const QByteArray& bytes);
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
    bool m_holding = false;
    // The idle release is posted to this object, which goes with the writer.
    QObject m_idle;
    QList<std::pair<std::FILE*, QByteArray>> m_held;
};
