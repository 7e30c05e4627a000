/*
 * Replaces the held advertiser on each start and copies its state changes into this object,
 * announcing them through `changed`. A successful start also records the type, the port and the
 * wish to advertise; `recoverIfNeeded` feeds these back into `start` when the mirrored state is
 * stopped or failed.
 */
#include "netservices/bonjour/BonjourAdvertiserController.h"

#include <QPointer>

BonjourAdvertiserController::BonjourAdvertiserController(QObject* parent)
    : QObject(parent)
{
}

BonjourAdvertiserController::~BonjourAdvertiserController() = default;

void BonjourAdvertiserController::start(const QString& serviceType, quint16 port)
{
    // `false` keeps the wish, so when a restart fails, an earlier wish still stands and
    // `recoverIfNeeded` can retry with the last type and port that worked.
    stop(false);
    const QMap<QString, QString> txt{
        {QStringLiteral("role"), QStringLiteral("cam")}, {QStringLiteral("v"), QStringLiteral("1")}};
    auto adv = std::make_unique<BonjourAdvertiser>(serviceType, std::nullopt, port, txt);
    // Installed before the start so its `starting` reaches the page.
    adv->onStateChange = [self = QPointer(this)](const BonjourAdvertiser::State& state) {
        if (!self)
            return;
        self->m_state = state;
        emit self->changed();
    };
    if (const auto started = adv->start(); !started) {
        m_lastError = started.error();
        m_state = BonjourAdvertiser::State::failed(started.error());
        adv.reset();
        m_adv.reset();
        m_activeType.reset();
        emit changed();
        return;
    }
    m_adv = std::move(adv);
    m_activeType = serviceType;
    m_lastError.reset();
    m_intendedToAdvertise = true;
    m_lastServiceType = serviceType;
    m_lastPort = port;
    emit changed();
}

void BonjourAdvertiserController::stop(bool clearIntent)
{
    if (m_adv)
        m_adv->stop();
    m_adv.reset();
    // Assigned after the advertiser's own `stop`, so this value stands whatever that call
    // reported.
    m_state = BonjourAdvertiser::State::stopped();
    m_activeType.reset();
    if (clearIntent)
        m_intendedToAdvertise = false;
    emit changed();
}

void BonjourAdvertiserController::recoverIfNeeded()
{
    if (!m_intendedToAdvertise)
        return;
    if (m_state.kind == BonjourAdvertiser::State::Kind::ready
        || m_state.kind == BonjourAdvertiser::State::Kind::starting)
        return;
    if (!m_lastServiceType)
        return;
    start(*m_lastServiceType, m_lastPort);
}
