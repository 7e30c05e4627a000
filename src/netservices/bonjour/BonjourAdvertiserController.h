#pragma once

#include "netservices/bonjour/BonjourAdvertiser.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

/// Owns at most one `BonjourAdvertiser`, mirrors its state, and remembers
/// whether the operator wants advertising on, so that advertising torn down
/// behind the operator's back comes back when the page is active again.
/// Every advertiser it makes carries the TXT entries role=cam and v=1 under
/// this machine's name. GUI thread only.
class BonjourAdvertiserController final : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 9876;

    explicit BonjourAdvertiserController(QObject* parent = nullptr);
    ~BonjourAdvertiserController() override;

    const BonjourAdvertiser::State& state() const { return m_state; }
    std::optional<QString> lastError() const { return m_lastError; }
    std::optional<QString> activeType() const { return m_activeType; }
    /// An advertiser is held (also one whose listener has failed since).
    bool isActive() const { return m_adv != nullptr; }
    bool intendedToAdvertise() const { return m_intendedToAdvertise; }
    /// The advertiser held, for its announced name and bound port; null when none.
    const BonjourAdvertiser* advertiser() const { return m_adv.get(); }

    /// (Re)starts advertising one type on one port; the previous advertiser goes first.
    void start(const QString& serviceType, quint16 port = kDefaultPort);
    /// With `clearIntent` false the operator's wish survives (a restart uses that form).
    void stop(bool clearIntent = true);
    /// Starts the last successful type and port again when the operator still
    /// wants advertising and nothing runs or starts.
    void recoverIfNeeded();

signals:
    /// Any of state, lastError or activeType was assigned.
    void changed();

private:
    BonjourAdvertiser::State m_state;
    std::optional<QString> m_lastError;
    std::optional<QString> m_activeType;
    std::unique_ptr<BonjourAdvertiser> m_adv;
    bool m_intendedToAdvertise = false;
    std::optional<QString> m_lastServiceType;
    quint16 m_lastPort = kDefaultPort;
};
