#pragma once

#include "foundation/HistoryNotifier.h"

#include <concepts>
#include <deque>
#include <utility>

/// Undo and redo over whole values: the owner records the complete new value
/// after each edit. Each stack holds at most `capacity` values; recording
/// past that drops the oldest undo states. GUI thread only.
template <std::equality_comparable T>
class History final : public HistoryNotifier {
public:
    static constexpr int kDefaultCapacity = 50;

    explicit History(T initial, int capacity = kDefaultCapacity, QObject* parent = nullptr)
        : HistoryNotifier(parent)
        , m_current(std::move(initial))
        , m_capacity(capacity)
    {
        if (capacity < 1)
            failCapacity();
    }

    const T& current() const { return m_current; }
    int undoCount() const override { return static_cast<int>(m_past.size()); }
    int redoCount() const override { return static_cast<int>(m_future.size()); }

    /// Makes `value` current after an edit; a value equal to the current one
    /// changes nothing, so the redo stack survives it.
    void record(T value)
    {
        if (value == m_current)
            return;
        push(m_past, std::move(m_current));
        m_current = std::move(value);
        m_future.clear();
        announce();
    }

    void undo() { step(m_past, m_future); }
    void redo() { step(m_future, m_past); }

    /// Forgets both stacks and makes `value` current.
    void reset(T value)
    {
        m_past.clear();
        m_future.clear();
        m_current = std::move(value);
        announce();
    }

private:
    void push(std::deque<T>& stack, T value)
    {
        stack.push_back(std::move(value));
        while (static_cast<int>(stack.size()) > m_capacity)
            stack.pop_front();
    }
    void step(std::deque<T>& from, std::deque<T>& to)
    {
        if (from.empty())
            return;
        T next = std::move(from.back());
        from.pop_back();
        push(to, std::move(m_current));
        m_current = std::move(next);
        announce();
    }
    void announce() { finish(!m_past.empty(), !m_future.empty()); }

    T m_current;
    std::deque<T> m_past; // oldest first; undo restores the back
    std::deque<T> m_future; // farthest ahead first; redo restores the back
    const int m_capacity;
};
