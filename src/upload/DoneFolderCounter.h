#pragma once

#include "foundation/async/CoTask.h"
#include "foundation/async/JobQueue.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

/// Counts the photos of a done folder off the GUI thread: a done folder of a
/// long event holds thousands. Asks made while a count runs become one more
/// count after it, of the folder last asked for. Counts made elsewhere (a scan
/// that lists the folder anyway) are told through it too, so that all are told
/// in the order they were asked for.
class DoneFolderCounter final : public QObject {
    Q_OBJECT
public:
    explicit DoneFolderCounter(QObject* parent = nullptr);
    ~DoneFolderCounter() override;

    void recount(const QString& folder);
    bool isCounting() const { return m_counting; }

    /// For a count made elsewhere: asked for before its work starts, handed
    /// in with take() once it is done.
    quint64 ask() { return ++m_asked; }
    /// Tells `photos` unless a count asked for later was told already: one
    /// that began earlier but ended later holds what the folder held before.
    void take(quint64 asked, int photos);

signals:
    void counted(int photos);

private:
    Co::Task<void> run(QString folder);

    std::optional<QString> m_next;
    bool m_counting = false;
    quint64 m_asked = 0;
    quint64 m_told = 0;
    std::unique_ptr<BackgroundJobs> m_jobs = std::make_unique<BackgroundJobs>(1);
    // Last, so a suspended count ends before the state it would touch.
    Co::Scope m_scope;
};
