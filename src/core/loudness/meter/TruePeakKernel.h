#pragma once

// The inner loops the true-peak filter can run; `scalar` is the reference the others must match.
enum class TruePeakKernel {
    scalar,
    sse2,
    avx2, // with FMA
};

// Whether this CPU can run `kernel`.
bool truePeakKernelSupported(TruePeakKernel kernel);
// The fastest kernel this CPU runs.
TruePeakKernel bestTruePeakKernel();
