/*
 * Renders a connection state as text: a bare word for four of the kinds, and for an error its
 * quoted message.
 */
#include "ptp/PTPConnectionState.h"

QString connectionStateText(const PTPConnectionState& state)
{
    switch (state.kind()) {
    case PTPConnectionState::Kind::disconnected: return QStringLiteral("disconnected");
    case PTPConnectionState::Kind::searching: return QStringLiteral("searching");
    case PTPConnectionState::Kind::connecting: return QStringLiteral("connecting");
    case PTPConnectionState::Kind::connected: return QStringLiteral("connected");
    case PTPConnectionState::Kind::error: break;
    }
    // Only the error case gets here. The backslash is escaped too, so that one in the message
    // cannot pass for an escape.
    QString escaped;
    for (const QChar c : state.message()) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('\''))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return QStringLiteral("error(\"") + escaped + QStringLiteral("\")");
}
