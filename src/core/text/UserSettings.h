#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The per-user settings store. An empty file name opens the application's own
// store; tests pass a private file instead.
namespace UserSettings {
inline const char* organization = "Velmora Tools";
inline const char* application = "Sonavel";

std::unique_ptr<QSettings> open(const QString& fileName = {});
} // namespace UserSettings
