#pragma once

#include "foundation/async/CoTask.h"
#include "foundation/async/JobQueue.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

/// Counts the photos of a done folder off the GUI thread: a done folder of a
/// long event holds thousands. Asks made while a count runs become one more
/// count after it, of the folder last asked for.
class DoneFolderCounter final : public QObject {
    Q_OBJECT
public:
    explicit DoneFolderCounter(QObject* parent = nullptr);
    ~DoneFolderCounter() override;

    void recount(const QString& folder);
    bool isCounting() const { return m_counting; }

signals:
    void counted(int photos);

private:
    Co::Task<void> run(QString folder);

    std::optional<QString> m_next;
    bool m_counting = false;
    std::unique_ptr<BackgroundJobs> m_jobs = std::make_unique<BackgroundJobs>(1);
    // Last, so a suspended count ends before the state it would touch.
    Co::Scope m_scope;
};
