#pragma once

#include <utility>

// Qt is not built with ThreadSanitizer, so the locks inside its thread pool and
// its event queues are invisible to it: every job handed to a pool thread and
// every function posted to the GUI thread would look like a race. Where this
// project hands work over through Qt, it tells the sanitizer: the giving thread
// marks what it wrote so far as given, Qt's own bookkeeping of the hand-off is
// not watched, and the receiving side takes it before it reads anything. In
// other builds all of this is nothing.
#if defined(__SANITIZE_THREAD__)
#define QUORVEX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUORVEX_THREAD_SANITIZER 1
#endif
#endif

#ifdef QUORVEX_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace Co::detail {

#ifdef QUORVEX_THREAD_SANITIZER
// One mark for every hand-off: the receiver cannot name its own before it has
// read what Qt carried, and Qt moves that around after the giver let go.
inline char handOffMark;
#endif

/// Gives what this thread wrote so far to the thread that runs the function
/// handed over next; while it lives, Qt's copies of that function are not watched.
class HandOff {
public:
    HandOff()
    {
#ifdef QUORVEX_THREAD_SANITIZER
        __tsan_release(&handOffMark);
        __tsan_ignore_thread_begin();
#endif
    }
    HandOff(const HandOff&) = delete;
    HandOff& operator=(const HandOff&) = delete;
    ~HandOff()
    {
#ifdef QUORVEX_THREAD_SANITIZER
        __tsan_ignore_thread_end();
#endif
    }

    /// Called first on the receiving thread.
    static void received()
    {
#ifdef QUORVEX_THREAD_SANITIZER
        __tsan_acquire(&handOffMark);
#endif
    }
};

/// `function`, to be carried to another thread by Qt while a `HandOff` lives.
template <typename F>
auto handedOver(F&& function)
{
#ifdef QUORVEX_THREAD_SANITIZER
    return [function = std::forward<F>(function)]() mutable {
        HandOff::received();
        return function();
    };
#else
    return std::forward<F>(function);
#endif
}

} // namespace Co::detail
