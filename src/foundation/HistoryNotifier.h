#pragma once

#include <QObject>

/// The observable side of `History`: moc cannot read class templates, so the
/// signals and the flags live in this base. Views connect to `changed()` and
/// re-read the current value and the counts.
class HistoryNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY changed)
    Q_PROPERTY(int undoCount READ undoCount NOTIFY changed)
    Q_PROPERTY(int redoCount READ redoCount NOTIFY changed)
public:
    bool canUndo() const { return m_canUndo; }
    bool canRedo() const { return m_canRedo; }
    virtual int undoCount() const = 0;
    virtual int redoCount() const = 0;

signals:
    /// Emitted once for every operation that changed something; `reset`
    /// always emits, also when the value stays the same.
    void changed();

protected:
    explicit HistoryNotifier(QObject* parent)
        : QObject(parent)
    {
    }
    /// Announces the operation's result with the flags recomputed.
    void finish(bool canUndo, bool canRedo)
    {
        m_canUndo = canUndo;
        m_canRedo = canRedo;
        emit changed();
    }

    /// Stops the program: a capacity below 1 is a caller's bug.
    [[noreturn]] static void failCapacity();

private:
    bool m_canUndo = false;
    bool m_canRedo = false;
};
