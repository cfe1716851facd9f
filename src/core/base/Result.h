#pragma once

#include <utility>
#include <variant>

// Either a value or a typed error; errors cross service boundaries this way. Plain C++ on purpose: the
// engine's render takes it without Qt.
template <typename T, typename E> class Result {
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    Result(E error)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }

    bool isOk() const { return m_state.index() == 0; }
    explicit operator bool() const { return isOk(); }

    const T& value() const { return std::get<0>(m_state); }
    T& value() { return std::get<0>(m_state); }
    const E& error() const { return std::get<1>(m_state); }

    bool operator==(const Result&) const = default;

private:
    std::variant<T, E> m_state;
};
