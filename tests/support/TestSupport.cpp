/*
 * Finds and reads fixtures, lets a test wait while its event loop keeps running, and switches
 * locales for a scope. Waiting rests on one polling loop, waitUntil, which handlePostedEvents
 * reuses with a marker of its own. A fixture folder named in the environment takes precedence over
 * the compiled-in one.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <clocale>

namespace testsupport {

QString fixturePath(const QString& relative)
{
    QString root = qEnvironmentVariable("QUORVEX_FIXTURES");
    if (root.isEmpty())
        root = QStringLiteral(QUORVEX_FIXTURES_DIR);
    return root + QLatin1Char('/') + relative;
}

QByteArray readFixture(const QString& relative)
{
    QFile file(fixturePath(relative));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << relative.toStdString();
        return {};
    }
    return file.readAll();
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        // The last round of events may have met the condition, so it is asked once more.
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool handlePostedEvents(std::chrono::milliseconds timeout)
{
    // Posted events of one priority are handled in the order they were posted.
    QObject marker;
    bool handled = false;
    // Queued on purpose: a direct call would run at once, ahead of the events already waiting.
    QMetaObject::invokeMethod(
        &marker, [&handled] { handled = true; }, Qt::QueuedConnection);
    return waitUntil([&] { return handled; }, timeout);
}

// The locale name is copied, since a later setlocale call may overwrite the string returned.
ScopedLocale::ScopedLocale(const char* name)
    : m_previous(std::setlocale(LC_ALL, nullptr))
    , m_previousQt(QLocale())
{
    m_active = std::setlocale(LC_ALL, name) != nullptr;
    if (m_active) {
        // Qt gets the name without its encoding: "de_DE.UTF-8" becomes "de_DE".
        const QString qtName = QString::fromLatin1(name).section(QLatin1Char('.'), 0, 0);
        QLocale::setDefault(qtName == QLatin1String("C") ? QLocale::c() : QLocale(qtName));
    }
}

ScopedLocale::~ScopedLocale()
{
    std::setlocale(LC_ALL, m_previous.constData());
    QLocale::setDefault(m_previousQt);
}

} // namespace testsupport
