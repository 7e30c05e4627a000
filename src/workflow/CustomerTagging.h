#pragma once

#include "foundation/CaptureTag.h"
#include "session/CaptureSessionStore.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

class SessionController;

/// Whom each photo belongs to. A session start makes the session's tag from
/// the entries (a new identifier, the customer, the time); each shot of the
/// open session takes it; a photo is filed under its tag's customer, the one
/// of the session it was taken in, fixed at that session's start (entries or
/// settings changed later do not move it), and a deferred session's decided
/// customer once that session has ended. The open session's tag is read from
/// `SessionController`, its one owner; this part keeps only the decisions of
/// deferred sessions. GUI thread; workers get copies (`decided()`).
class CustomerTagging {
public:
    /// Whom a stored photo is filed under.
    struct Customer {
        QString code;
        QString account;
        QString location;
        QString email;

        friend bool operator==(const Customer&, const Customer&) = default;
    };

    explicit CustomerTagging(const SessionController& session);

    /// A new session's tag for `customer`: a new identifier, the time now.
    static CaptureTag sessionTag(const Customer& customer, bool deferred);

    /// The tag a shot released now takes; none while no session is open.
    std::optional<CaptureTag> shotTag() const;
    /// `session` is the one open now.
    bool ofOpenSession(const QUuid& session) const;
    /// A tagged photo of a session that is not the one open now (it has ended).
    bool ofEndedSession(const std::optional<CaptureTag>& tag) const;
    /// The customer of a photo with `tag`; `untagged` for one taken outside any session.
    Customer customerOf(const std::optional<CaptureTag>& tag, const Customer& untagged) const;

    /// The end of the deferred session `session` named its customer; it wins over the
    /// tag once that session has ended, for its photos that come later.
    void decide(const QUuid& session, const DecidedEntry& decided);
    const QHash<QUuid, DecidedEntry>& decided() const { return m_decided; }

private:
    const SessionController& m_session;
    QHash<QUuid, DecidedEntry> m_decided;
};
