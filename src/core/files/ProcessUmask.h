#pragma once

#include <sys/types.h>

// The bits new files lose, read from the kernel: umask() itself would have to change it, racing other threads.
mode_t processUmask();
