/*
 * With the test hooks built in, kills the process at one chosen named point. The environment
 * variable is parsed once, at the first call, so later changes to it have no effect. Visits to the
 * matching name are counted atomically across threads, so just one of them meets the wanted count.
 */
#include "foundation/CrashPoint.h"

#if QUORVEX_TEST_HOOKS

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <csignal>

namespace CrashPoint {

namespace {

struct Target {
    QByteArray name;
    int count = 1;
};

const Target& target()
{
    static const Target chosen = [] {
        Target t;
        const QByteArray spec = qgetenv("QUORVEX_CRASH_AT");
        const qsizetype colon = spec.indexOf(':');
        t.name = colon < 0 ? spec : spec.first(colon);
        // toInt() gives 0 for text that is no number, so "save:x" and "save:0" both mean the first
        // visit.
        if (colon >= 0)
            t.count = std::max(1, spec.sliced(colon + 1).toInt());
        return t;
    }();
    return chosen;
}

std::atomic<int> g_hits{0};

} // namespace

void reached(const char* name)
{
    const Target& chosen = target();
    if (chosen.name.isEmpty() || chosen.name != name)
        return;
    if (g_hits.fetch_add(1) + 1 == chosen.count)
        std::raise(SIGKILL);
}

} // namespace CrashPoint

#else

// A program built without the test hooks has no crash points: nothing reads QUORVEX_CRASH_AT.
void CrashPoint::reached(const char*)
{
}

#endif
