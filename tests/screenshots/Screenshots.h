#pragma once

#include <QString>

#include <functional>

class QWidget;

// Renders the window and its screens offscreen into PNG files for
// scripts/screenshots, in English and in Russian; not a test.
namespace Screenshots {

// Lets posted events and layouts run so a grab shows the settled widget.
void settle();
// Runs the event loop until `condition` holds; false after ten seconds.
bool waitFor(const std::function<bool()>& condition);
// Writes `widget` to `folder`/`name`.png once any screen fade has finished.
bool save(QWidget* widget, const QString& folder, const QString& name);

// `work` is a scratch folder for settings and the output folder.
bool renderWindowStates(const QString& folder, const QString& work);
bool renderRunScreens(const QString& folder, const QString& work);
bool renderPictureScreens(const QString& folder, const QString& work);
// Writes qc-report.html, which scripts/screenshots photographs with a headless browser.
bool writeQCReport(const QString& folder);

} // namespace Screenshots
