#pragma once

#include <QUrl>

// The support window's two addresses, fixed by the build.
namespace SupportLinks {
const QUrl& tip();
const QUrl& channel();
} // namespace SupportLinks
