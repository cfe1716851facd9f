#pragma once

#include <QString>

class ProcessingStatus {
public:
    enum class Kind { warning, failed, ready, analyzing, processing, done, cancelled };

    ProcessingStatus() = default;

    static ProcessingStatus warning(const QString& message) { return {Kind::warning, message}; }
    static ProcessingStatus failed(const QString& message) { return {Kind::failed, message}; }
    static ProcessingStatus ready() { return {Kind::ready, {}}; }
    static ProcessingStatus analyzing() { return {Kind::analyzing, {}}; }
    static ProcessingStatus processing() { return {Kind::processing, {}}; }
    static ProcessingStatus done() { return {Kind::done, {}}; }
    // Done without a render, saying why ("Up to date").
    static ProcessingStatus done(const QString& message) { return {Kind::done, message}; }
    static ProcessingStatus cancelled() { return {Kind::cancelled, {}}; }

    Kind kind() const { return m_kind; }
    // The message of `warning` and `failed`, and of a `done` that says why; empty for the other cases.
    const QString& message() const { return m_message; }
    bool hasMessage() const { return m_kind == Kind::warning || m_kind == Kind::failed; }

    bool operator==(const ProcessingStatus&) const = default;

private:
    ProcessingStatus(Kind kind, const QString& message)
        : m_kind(kind)
        , m_message(message)
    {
    }

    Kind m_kind = Kind::ready;
    QString m_message;
};
