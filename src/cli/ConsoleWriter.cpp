#include "cli/ConsoleWriter.h"

#include "cli/CliTexts.h"

#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

ConsoleWriter::ConsoleWriter(std::FILE* out, std::FILE* err)
    : m_out(out)
    , m_err(err)
    , m_errIsTerminal(::isatty(::fileno(err)) == 1)
{
    m_pendingTimer.setSingleShot(true);
    QObject::connect(&m_pendingTimer, &QTimer::timeout, [this] {
        if (!m_pendingProgress.isEmpty()) {
            // The text is moved out first: drawProgress clears m_pendingProgress and would
            // otherwise empty the very string it was passed by reference.
            drawProgress(std::exchange(m_pendingProgress, QString()));
        }
    });
}

ConsoleWriter::~ConsoleWriter()
{
    release();
}

void ConsoleWriter::printResult(const QString& line)
{
    clearProgress();
    write(m_resultsToError ? m_err : m_out, CliTexts::escapedControls(line, true) + u'\n');
}

void ConsoleWriter::printJson(const QByteArray& line)
{
    clearProgress();
    writeBytes(m_out, line + '\n');
}

void ConsoleWriter::printMessage(const QString& line)
{
    clearProgress();
    write(m_err, CliTexts::escapedControls(line, true) + u'\n');
}

void ConsoleWriter::showProgress(const QString& line)
{
    if (!m_errIsTerminal) {
        return;
    }
    // Before the first draw the clock is invalid, so the first line counts as due.
    const qint64 since = m_lastDrawn.isValid() ? m_lastDrawn.elapsed() : minimumRedrawMs;
    if (since < minimumRedrawMs) {
        m_pendingProgress = line;
        if (!m_pendingTimer.isActive()) {
            m_pendingTimer.start(int(minimumRedrawMs - since));
        }
        return;
    }
    drawProgress(line);
}

void ConsoleWriter::drawProgress(const QString& line)
{
    m_pendingProgress.clear();
    m_pendingTimer.stop();
    m_lastDrawn.start();
    // A line that wraps could no longer be redrawn in place.
    const int width = terminalColumns() - 1;
    const QString shown = CliTexts::escapedControls(line);
    const QString fitted = width > 0 && shown.size() > width ? shown.left(width) : shown;
    // Erasing after the text removes the tail of a longer earlier line.
    write(m_err, QStringLiteral("\r") + fitted + QStringLiteral("\x1b[K"));
    m_progressShown = true;
}

void ConsoleWriter::clearProgress()
{
    // A line printed now supersedes any progress still waiting.
    m_pendingProgress.clear();
    m_pendingTimer.stop();
    if (!m_progressShown) {
        return;
    }
    write(m_err, QStringLiteral("\r\x1b[K"));
    m_progressShown = false;
}

void ConsoleWriter::write(std::FILE* stream, const QString& text)
{
    writeBytes(stream, text.toUtf8());
}

void ConsoleWriter::writeBytes(std::FILE* stream, const QByteArray& bytes)
{
    if (m_holding) {
        if (!m_held.isEmpty() && m_held.last().first == stream) {
            m_held.last().second += bytes;
        } else {
            m_held.append({stream, bytes});
        }
        return;
    }
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void ConsoleWriter::hold()
{
    m_holding = true;
}

void ConsoleWriter::holdUntilIdle()
{
    if (m_holding) {
        return;
    }
    hold();
    QTimer::singleShot(0, &m_idle, [this] { release(); });
}

void ConsoleWriter::release()
{
    m_holding = false;
    for (const auto& [stream, bytes] : std::exchange(m_held, {})) {
        writeBytes(stream, bytes);
    }
}

int ConsoleWriter::terminalColumns() const
{
    winsize size{};
    if (::ioctl(::fileno(m_err), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}
