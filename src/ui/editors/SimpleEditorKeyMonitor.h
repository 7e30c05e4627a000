#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QKeyEvent;

/// The simple layer editor's keyboard: while started, an event filter on the
/// application sends Ctrl+Z, Ctrl+Shift+Z and the arrow keys to the editor's
/// callbacks, in every window, unless a text input has the focus. A key is
/// used up only when its callback answers true; every other key goes on as
/// usual. Created stopped and without callbacks; destroying it stops it.
/// GUI thread only.
class SimpleEditorKeyMonitor final : public QObject {
    Q_OBJECT
public:
    /// Answers whether the key was handled.
    std::function<bool()> onUndo;
    std::function<bool()> onRedo;
    std::function<bool(double dx, double dy)> onArrow;

    explicit SimpleEditorKeyMonitor(QObject* parent = nullptr);
    ~SimpleEditorKeyMonitor() override;

    /// Installs the filter unless it is installed.
    void start();
    /// Removes the filter if it is installed.
    void stop();

    /// Whether `focus` takes typed text (line and text edits, spin boxes, editable combo boxes).
    static bool editsText(const QWidget* focus);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handle(const QKeyEvent& event);

    bool m_listening = false;
    /// The press last handled or passed: a press travels up the parents and
    /// reaches the filter once for each, but counts once.
    const QEvent* m_lastEvent = nullptr;
    QPointer<QWidget> m_lastReceiver;
    bool m_lastResult = false;
    /// Undo or redo asked at the shortcut override, and the answer: the press
    /// that follows is used up when it was handled, else passed on unasked.
    std::optional<std::pair<std::pair<int, Qt::KeyboardModifiers>, bool>> m_overridden;
};
