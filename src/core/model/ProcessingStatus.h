#pragma once

#include "model/JobError.h"

#include <optional>

// Where an item stands. A failure keeps its error as a value; what a warning or a done item says comes from
// the item's result, so the text follows the language the user reads.
class ProcessingStatus {
public:
    enum class Kind { warning, failed, ready, analyzing, processing, done, cancelled };

    ProcessingStatus() = default;

    static ProcessingStatus warning() { return ProcessingStatus(Kind::warning); }
    static ProcessingStatus failed(const JobError& error) { return ProcessingStatus(Kind::failed, error); }
    static ProcessingStatus ready() { return ProcessingStatus(Kind::ready); }
    static ProcessingStatus analyzing() { return ProcessingStatus(Kind::analyzing); }
    static ProcessingStatus processing() { return ProcessingStatus(Kind::processing); }
    static ProcessingStatus done() { return ProcessingStatus(Kind::done); }
    static ProcessingStatus cancelled() { return ProcessingStatus(Kind::cancelled); }

    Kind kind() const { return m_kind; }
    // Why a `failed` item failed; empty for the other kinds.
    const std::optional<JobError>& error() const { return m_error; }

    bool operator==(const ProcessingStatus&) const = default;

private:
    explicit ProcessingStatus(Kind kind, std::optional<JobError> error = std::nullopt)
        : m_kind(kind)
        , m_error(std::move(error))
    {
    }

    Kind m_kind = Kind::ready;
    std::optional<JobError> m_error;
};
