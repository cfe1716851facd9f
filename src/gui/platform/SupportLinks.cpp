#include "platform/SupportLinks.h"

namespace SupportLinks {

// The build checks both settings; a malformed one here would still fail safe
// as an invalid QUrl, which the desktop refuses to open.
const QUrl& tip()
{
    static const QUrl url(QString::fromUtf8(SONAVEL_TIP_URL), QUrl::StrictMode);
    return url;
}

const QUrl& channel()
{
    static const QUrl url(QString::fromUtf8(SONAVEL_CHANNEL_URL), QUrl::StrictMode);
    return url;
}

} // namespace SupportLinks
