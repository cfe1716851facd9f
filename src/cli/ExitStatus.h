#pragma once

// The exit statuses of the command-line tool.
namespace ExitStatus {
constexpr int success = 0;
constexpr int failed = 1;
constexpr int usage = 2;
// 128 + SIGINT, as shells report a process ended by Ctrl-C.
constexpr int interrupted = 130;
} // namespace ExitStatus
