#pragma once

#include <QColor>

// The picture's colours. dark() repeats the window theme's values (SVTheme, which needs Qt Widgets), so
// the command line draws without it; a GUI test holds the two together.
struct LoudnessPlotColours {
    QColor background{24, 24, 24}; // SVTheme::panel2
    QColor frame{42, 42, 42};      // SVTheme::border
    QColor text{232, 232, 232};    // SVTheme::text
    QColor muted{154, 154, 154};   // SVTheme::muted
    QColor source{111, 168, 217};  // SVTheme::info
    QColor output{230, 211, 106};  // SVTheme::gold
    QColor ceiling{201, 123, 123}; // SVTheme::error
    QColor warning{217, 166, 90};  // SVTheme::warning
    QColor success{111, 174, 122}; // SVTheme::success

    static LoudnessPlotColours dark() { return {}; }
};
