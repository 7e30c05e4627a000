#include "camera/DeviceExecutor.h"

DeviceExecutor::DeviceExecutor(QObject& context, std::shared_ptr<Scheduler> scheduler)
    : m_context(&context)
    , m_scheduler(scheduler ? std::move(scheduler) : Scheduler::system())
{
}

void DeviceExecutor::shutDown()
{
    // The worker runs what it was given (a camera handed back) before it ends.
    m_worker.reset();
    m_background.reset();
}
