/*
 * Supplies the steady clock and one-shot Qt timers behind the scheduler interface. Each timer
 * removes itself after firing or when cancelled, and system() hands every caller the same
 * instance.
 */
#include "foundation/async/Scheduler.h"

#include <QPointer>
#include <QTimer>

namespace {

class SystemScheduler final : public Scheduler {
public:
    std::chrono::nanoseconds now() const override { return std::chrono::steady_clock::now().time_since_epoch(); }

    Cancel schedule(std::chrono::nanoseconds delay, QObject* context, std::function<void()> fire) override
    {
        // The timer belongs to the context, so it dies with it and never fires into a dead object.
        auto* timer = new QTimer(context);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, fire = std::move(fire)] {
            timer->deleteLater();
            fire();
        });
        // Rounds up so a pause is not cut short: 1.2 ms becomes 2 ms, and a negative delay becomes
        // 0.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, std::chrono::nanoseconds(0)));
        timer->start(ms);
        // The guard turns null once the timer is deleted, so cancelling late does nothing.
        return [guard = QPointer<QTimer>(timer)] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        };
    }
};

} // namespace

std::shared_ptr<Scheduler> Scheduler::system()
{
    static const auto scheduler = std::make_shared<SystemScheduler>();
    return scheduler;
}
