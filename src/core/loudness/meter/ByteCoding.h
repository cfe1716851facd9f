#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

// Little-endian fields for the meter's compact summaries, whatever the host's byte order.
namespace ByteCoding {

template <typename T> void put(std::vector<std::uint8_t>& out, T value)
{
    std::uint64_t bits = 0;
    if constexpr (sizeof(T) == 8)
        bits = std::bit_cast<std::uint64_t>(value);
    else if constexpr (sizeof(T) == 4)
        bits = std::bit_cast<std::uint32_t>(value);
    else
        bits = std::uint64_t(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(std::uint8_t(bits >> (8 * i)));
}

// Reads fields in order; once one is missing, every later read fails too.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    template <typename T> bool get(T& value)
    {
        if (m_bytes.size() - m_at < sizeof(T))
            return false;
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bits |= std::uint64_t(m_bytes[m_at + i]) << (8 * i);
        m_at += sizeof(T);
        if constexpr (sizeof(T) == 8)
            value = std::bit_cast<T>(bits);
        else if constexpr (sizeof(T) == 4)
            value = std::bit_cast<T>(std::uint32_t(bits));
        else
            value = T(bits);
        return true;
    }

    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

} // namespace ByteCoding
