/*
 * Holds two independent offers, photos with their group lines and inbox files, until an action
 * takes one. Each action clears its offer and emits `orphansChanged` before it passes the items to
 * its callback, so the offer is withdrawn before the file work begins. One signal serves both
 * offers.
 */
#include "workflow/LeftoversController.h"

#include <utility>

LeftoversController::LeftoversController(Actions actions, QObject* parent)
    : QObject(parent)
    , m_actions(std::move(actions))
{
}

const std::vector<CapturedPhoto>& LeftoversController::orphanPhotos() const
{
    // Static because a reference is returned and must outlive the call. A reference to offered
    // photos holds only until that offer is taken or replaced.
    static const std::vector<CapturedPhoto> none;
    return m_orphans ? m_orphans->photos : none;
}

QStringList LeftoversController::orphanGroups() const
{
    return m_orphans ? m_orphans->groups : QStringList();
}

void LeftoversController::offerOrphans(std::vector<CapturedPhoto> photos, QStringList groups)
{
    m_orphans = Offer{std::move(photos), std::move(groups)};
    emit orphansChanged();
}

void LeftoversController::offerInbox(QStringList files)
{
    m_inbox = std::move(files);
    emit orphansChanged();
}

std::vector<CapturedPhoto> LeftoversController::takeOrphans()
{
    std::vector<CapturedPhoto> photos = m_orphans ? std::move(m_orphans->photos) : std::vector<CapturedPhoto>();
    m_orphans.reset();
    emit orphansChanged();
    return photos;
}

QStringList LeftoversController::takeInbox()
{
    // `exchange` leaves a definitely empty list, which a plain move would not promise.
    QStringList files = std::exchange(m_inbox, {});
    emit orphansChanged();
    return files;
}

void LeftoversController::moveOrphansToUpload()
{
    m_actions.moveToUpload(takeOrphans());
}

void LeftoversController::reassignOrphans()
{
    m_actions.reassign(takeOrphans());
}

void LeftoversController::deleteOrphans()
{
    m_actions.remove(takeOrphans());
}

void LeftoversController::adoptInboxOrphans()
{
    m_actions.adopt(takeInbox());
}

void LeftoversController::deleteInboxOrphans()
{
    m_actions.removeDownloads(takeInbox());
}
