#pragma once

#include "render/RenderError.h"
#include "render/RenderedAudio.h"

#include <utility>
#include <variant>

// Either what a render wrote or why it failed; no exception crosses the render's API.
class RenderOutcome {
public:
    RenderOutcome(RenderedAudio value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    RenderOutcome(RenderError error)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }

    bool isOk() const { return m_state.index() == 0; }
    explicit operator bool() const { return isOk(); }
    const RenderedAudio& value() const { return std::get<0>(m_state); }
    const RenderError& error() const { return std::get<1>(m_state); }

    bool operator==(const RenderOutcome&) const = default;

private:
    std::variant<RenderedAudio, RenderError> m_state;
};
