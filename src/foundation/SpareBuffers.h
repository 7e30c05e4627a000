#pragma once

#include <QByteArray>

#include <cstddef>

/// Big buffers kept for the next photo: a camera's photos are all about one
/// size, and a buffer taken again is backed by memory already, where a fresh
/// one of tens of megabytes is mapped and faulted in page by page, and
/// unmapped again when it is let go. One pool for the process, shared by the
/// link's containers, the arriving bytes and the encoder's output. Any thread.
namespace SpareBuffers {

/// A buffer of `size` bytes (its contents left as they were): a kept one
/// large enough when there is one, else a fresh one with room for a photo a
/// little larger than this.
QByteArray take(qsizetype size);

/// `buffer` is free for the next taker, unless someone else still holds it
/// or it is too small to be worth keeping.
void give(QByteArray&& buffer);

/// Below this a fresh buffer costs little, and none is kept.
inline constexpr qsizetype kSmallest = 4 << 20;
/// A download's container, its arriving bytes and the encoder's output: what one shot holds
/// at once, and one more for the shot before it, still being stored. The oldest goes first.
inline constexpr std::size_t kKept = 4;

} // namespace SpareBuffers
