#pragma once

#include "templates/VraxArrowKeyMonitor.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

/// Puts a VraxArrowKeyMonitor in front of every key press of the application
/// while started: an event filter on the application, so the editor's keys
/// work wherever the focus is in the editor's window, except in a text input.
/// Keys typed into another window (a dialog over the editor) pass on.
class VraxArrowKeyFilter final : public QObject {
    Q_OBJECT
public:
    /// `editor` names the window whose keys are taken.
    explicit VraxArrowKeyFilter(QWidget* editor);
    ~VraxArrowKeyFilter() override;

    /// Installs the filter; does nothing while installed.
    void start();
    /// Removes it; does nothing while not installed.
    void stop();

    VraxArrowKeyMonitor& monitor() { return m_monitor; }

    /// Whether keys typed into `widget` belong to it: line and text edits,
    /// spin boxes and editable combo boxes.
    static bool editsText(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_editor;
    VraxArrowKeyMonitor m_monitor;
    bool m_started = false;
    /// A key already acted on at its shortcut check; its press is swallowed.
    std::optional<int> m_handledKey;
};
