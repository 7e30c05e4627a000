#pragma once

#include <QString>

/// The connection state of a USB camera as the screens show it. Texts and
/// icons for each state belong to the screens.
class PTPConnectionState {
public:
    enum class Kind { error, disconnected, searching, connecting, connected };

    static PTPConnectionState error(QString message) { return PTPConnectionState(Kind::error, std::move(message)); }
    static PTPConnectionState disconnected() { return PTPConnectionState(Kind::disconnected); }
    static PTPConnectionState searching() { return PTPConnectionState(Kind::searching); }
    static PTPConnectionState connecting() { return PTPConnectionState(Kind::connecting); }
    static PTPConnectionState connected() { return PTPConnectionState(Kind::connected); }

    Kind kind() const { return m_kind; }
    /// What went wrong, for `error`; empty otherwise.
    const QString& message() const { return m_message; }

    /// Same case, and for `error` the same message.
    friend bool operator==(const PTPConnectionState&, const PTPConnectionState&) = default;

private:
    explicit PTPConnectionState(Kind kind, QString message = {})
        : m_kind(kind)
        , m_message(std::move(message))
    {
    }

    Kind m_kind;
    QString m_message;
};

/// The state as the connection notifications carry it: the case name, or
/// error("message") with quotes and backslashes in the message escaped.
QString connectionStateText(const PTPConnectionState& state);
