#pragma once

#include "session/CaptureSessionStore.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

/// What the clean-up sheets offer at a session's start and what the operator
/// does with it: the photos of earlier sessions in the Sessions folder (with
/// a line per session they were taken in) and the camera downloads no
/// session claimed. An action takes exactly what was offered, and the offer
/// goes with it; the file work is the caller's, reached through `Actions`.
/// Each change is announced once made (`orphansChanged`). GUI thread only.
class LeftoversController final : public QObject {
    Q_OBJECT
public:
    /// What each of the sheets' buttons does with the photos or files it takes.
    struct Actions {
        /// "Move to Upload Folder": published like a session end, each under its own sidecar.
        std::function<void(std::vector<CapturedPhoto> photos)> moveToUpload;
        /// The photos take the session's code and join it.
        std::function<void(std::vector<CapturedPhoto> photos)> reassign;
        std::function<void(std::vector<CapturedPhoto> photos)> remove;
        /// The downloads become photos of the session.
        std::function<void(QStringList files)> adopt;
        std::function<void(QStringList files)> removeDownloads;
    };

    explicit LeftoversController(Actions actions, QObject* parent = nullptr);

    /// The photos of earlier sessions on offer; none when nothing is.
    const std::vector<CapturedPhoto>& orphanPhotos() const;
    /// One line per session the offered photos were taken in: "3 photos of CUST-A, taken at 14:02".
    QStringList orphanGroups() const;
    /// The camera downloads on offer.
    const QStringList& inboxOrphanURLs() const { return m_inbox; }

    /// A start found photos of other codes; `groups` describe exactly these.
    void offerOrphans(std::vector<CapturedPhoto> photos, QStringList groups);
    /// A start found camera downloads no session claimed.
    void offerInbox(QStringList files);

    // ---- Session clean-up ----------------------------------------------------------
    void moveOrphansToUpload();
    void reassignOrphans();
    void deleteOrphans();
    // ---- Inbox clean-up ------------------------------------------------------------
    /// Exactly the offered downloads; one that arrived while the sheet was open waits for the next offer.
    void adoptInboxOrphans();
    void deleteInboxOrphans();

signals:
    /// `orphanPhotos`, `orphanGroups`, `inboxOrphanURLs`.
    void orphansChanged();

private:
    /// Photos of earlier sessions and the lines that describe them: one offer, never one without the other.
    struct Offer {
        std::vector<CapturedPhoto> photos;
        QStringList groups;
    };
    std::vector<CapturedPhoto> takeOrphans();
    QStringList takeInbox();

    Actions m_actions;
    std::optional<Offer> m_orphans;
    QStringList m_inbox;
};
