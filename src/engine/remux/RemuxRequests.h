#pragma once

#include "render/AudioRenderer.h"
#include "render/RenderError.h"

#include <QJsonObject>

#include <optional>

// The engine's requests on video files, between their JSON and the remux classes: "tracks" measures
// every audio track of a file, "remux" writes it again with each track's gain.
namespace RemuxRequests {

struct Answer {
    QJsonObject result;
    std::optional<RenderError> error;
};

Answer tracks(const QJsonObject& request, const RenderProgress& progress);
Answer remux(const QJsonObject& request, const RenderProgress& progress);

} // namespace RemuxRequests
