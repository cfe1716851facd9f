// A stand-in child process for the runner tests; the first argument picks what it does.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Loops because write() on a pipe may accept only part of the bytes, and done skips what has
// already gone. A result of zero or an error ends the process with status 99, so lost output shows
// as an unexpected exit code.
void writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            std::exit(99);
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "exit" && argc > 2) {
        writeAll(1, "out\n");
        writeAll(2, "err\n");
        return std::atoi(argv[2]);
    }
    if (mode == "sleep" && argc > 2) {
        // Signals that it runs, then waits to be terminated; gives up after a minute.
        if (FILE* marker = std::fopen(argv[2], "w")) {
            std::fclose(marker);
        }
        for (int i = 0; i < 600; ++i) {
            ::usleep(100000);
        }
        return 0;
    }
    if (mode == "ignore-term" && argc > 2) {
        // A child that never honours SIGTERM, like one stuck on a dead mount.
        std::signal(SIGTERM, SIG_IGN);
        // The marker appears only after SIGTERM is ignored, so a test that sees the file can
        // cancel at once without hitting the default action.
        if (FILE* marker = std::fopen(argv[2], "w")) {
            std::fclose(marker);
        }
        for (int i = 0; i < 600; ++i) {
            ::usleep(100000);
        }
        return 0;
    }
    // Prints the signal the kernel would send this process when its parent ends, or 0 if none was
    // set.
    if (mode == "pdeathsig") {
        int signal = 0;
        ::prctl(PR_GET_PDEATHSIG, &signal);
        writeAll(1, std::to_string(signal) + "\n");
        return 0;
    }
    if (mode == "flood" && argc > 2) {
        const long megabytes = std::atol(argv[2]);
        // 1023 characters plus the newline make 1024 bytes, so megabytes * 1024 lines give an
        // exact total.
        const std::string line(1023, 'x');
        // "start" and "end" enclose the flood. A parent that reads standard output to its end
        // first would leave this process blocked on a full error pipe.
        writeAll(1, "start\n");
        for (long i = 0; i < megabytes * 1024; ++i) {
            writeAll(2, line + "\n");
        }
        writeAll(1, "end\n");
        return 0;
    }
    if (mode == "invalid-utf8") {
        writeAll(1, "bad \xff\xfe bytes\n");
        writeAll(2, "good \xd1\x82\xd0\xb5\xd0\xba\xd1\x81\xd1\x82\n");
        return 0;
    }
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) {
            writeAll(1, std::string(argv[i]) + "\n");
        }
        return 0;
    }
    if (mode == "stdin") {
        char buffer[4096];
        long total = 0;
        ssize_t n = 0;
        while ((n = ::read(0, buffer, sizeof buffer)) > 0) {
            total += n;
        }
        writeAll(1, std::to_string(total) + "\n");
        // A read error gives 2, so it can't pass for an empty input.
        return n < 0 ? 2 : 0;
    }
    writeAll(2, "unknown mode\n");
    return 64;
}
