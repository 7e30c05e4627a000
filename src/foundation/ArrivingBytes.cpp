#include "foundation/ArrivingBytes.h"

#include "foundation/SpareBuffers.h"

#include <algorithm>
#include <cstring>
#include <mutex>

ArrivingBytes::~ArrivingBytes()
{
    SpareBuffers::give(std::move(m_buffer));
}

void ArrivingBytes::append(QByteArrayView bytes, qsizetype total)
{
    char* into = nullptr;
    {
        std::unique_lock lock(m_mutex);
        if (m_failed || m_complete || bytes.isEmpty())
            return;
        if (m_buffer.isNull())
            m_buffer = SpareBuffers::take(std::max(total, bytes.size()));
        // The buffer never moves under a reader: more than was announced cannot be taken.
        if (m_arrived + bytes.size() > m_buffer.size()) {
            m_failed = true;
            lock.unlock();
            m_changed.notify_all();
            return;
        }
        into = m_buffer.data() + m_arrived;
    }
    // Beyond what readers are given: written without the lock, published with it.
    std::memcpy(into, bytes.data(), std::size_t(bytes.size()));
    {
        const std::lock_guard lock(m_mutex);
        m_arrived += bytes.size();
    }
    m_changed.notify_all();
}

void ArrivingBytes::finish(const QByteArray& whole)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_failed || m_complete)
            return;
        if (m_buffer.isNull()) {
            // Nothing came piece by piece (a link that hands over whole objects): shared, not copied.
            m_buffer = whole;
            m_arrived = whole.size();
        } else if (whole.size() <= m_buffer.size() && m_arrived <= whole.size()) {
            // The same object through the same link: only what was not appended yet is copied.
            std::memcpy(
                m_buffer.data() + m_arrived, whole.constData() + m_arrived, std::size_t(whole.size() - m_arrived));
            m_arrived = whole.size();
            m_buffer.resize(whole.size());
        } else {
            m_failed = true;
        }
        m_complete = !m_failed;
    }
    m_changed.notify_all();
}

void ArrivingBytes::fail()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_complete)
            return;
        m_failed = true;
    }
    m_changed.notify_all();
}

std::optional<QByteArrayView> ArrivingBytes::after(qsizetype offset) const
{
    return atLeast(offset, 1);
}

std::optional<QByteArrayView> ArrivingBytes::atLeast(qsizetype offset, qsizetype count) const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_failed || m_complete || m_arrived >= offset + count; });
    if (m_failed)
        return std::nullopt;
    if (offset >= m_arrived)
        return QByteArrayView();
    return QByteArrayView(m_buffer.constData() + offset, m_arrived - offset);
}

std::optional<QByteArray> ArrivingBytes::complete() const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_failed || m_complete; });
    if (m_failed)
        return std::nullopt;
    return m_buffer;
}

qsizetype ArrivingBytes::total() const
{
    const std::lock_guard lock(m_mutex);
    return m_buffer.size();
}
