#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <chrono>
#include <functional>

namespace testsupport {

/// Folder of the committed test fixtures (tests/fixtures).
QString fixturePath(const QString& relative);

/// Bytes of a committed fixture; fails the calling test when missing.
QByteArray readFixture(const QString& relative);

/// Runs the event loop until `done` holds or the time runs out; returns `done()`.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// Runs the event loop until everything posted to this thread before the
/// call has been handled: a marker posted now has run. What a negative check
/// waits for instead of a fixed time: the answers already on their way have
/// arrived, so one that has not is not coming. False when the marker has not
/// run within `timeout`.
bool handlePostedEvents(std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// Switches the C and Qt locales for the life of the object ("C", "de_DE.UTF-8").
/// Returns false from `active()` when the system lacks the locale.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool active() const { return m_active; }

private:
    QByteArray m_previous;
    QLocale m_previousQt;
    bool m_active = false;
};

/// The locales every locale-sensitive table runs under.
inline constexpr const char* kTestLocales[] = {"C", "de_DE.UTF-8"};

} // namespace testsupport
