#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <condition_variable>
#include <mutex>
#include <optional>

/// The bytes of one object while it arrives over a link, for a reader that
/// works on them as they come (a decoder that keeps pace with the cable). The
/// link appends what arrived; the reader waits for what lies beyond the part
/// it has read. The bytes are kept in one buffer that never moves, so what the
/// reader was given stays valid for the object's life. Thread-safe: one
/// writer, any number of readers.
class ArrivingBytes {
public:
    ArrivingBytes() = default;
    ArrivingBytes(const ArrivingBytes&) = delete;
    ArrivingBytes& operator=(const ArrivingBytes&) = delete;
    /// Its buffer is kept for the next object when no one else holds it.
    ~ArrivingBytes();

    /// `bytes` came; `total` is the whole object's length, as its container announced it.
    void append(QByteArrayView bytes, qsizetype total);
    /// The object is complete: `whole` holds it all (what was not appended is taken from it).
    void finish(const QByteArray& whole);
    /// The object will not be complete (the link failed, or its bytes are no longer wanted).
    void fail();

    /// The bytes from `offset` on that have arrived, waiting until there is at
    /// least one or the object is complete; empty at the object's end, none
    /// once it failed. The view stays valid while this object lives.
    std::optional<QByteArrayView> after(qsizetype offset) const;
    /// The same, waiting until `offset + count` bytes have arrived (or the end came first).
    std::optional<QByteArrayView> atLeast(qsizetype offset, qsizetype count) const;

    /// Waits for the object to be complete: all of it, or none once it failed.
    std::optional<QByteArray> complete() const;
    /// The whole object's length as announced; 0 before anything came.
    qsizetype total() const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QByteArray m_buffer;
    qsizetype m_arrived = 0;
    bool m_complete = false;
    bool m_failed = false;
};
