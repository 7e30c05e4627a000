#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QButtonGroup;
class QStackedWidget;

/// The Beta tab until its tool list lands: one button per tool built so far.
/// A tool is a page shown below the buttons, or an action (the camera sheet).
class BetaToolsView final : public QWidget {
    Q_OBJECT
public:
    struct Tool {
        QString title;
        /// Makes the tool's page; null for a tool that only acts.
        std::function<QWidget*()> page;
        /// Runs when the tool's button is pressed.
        std::function<void()> action;
    };

    explicit BetaToolsView(std::vector<Tool> tools, QWidget* parent = nullptr);

    /// Presses the button of the tool titled `title`; false when there is none.
    bool open(const QString& title);

private:
    void choose(int index);

    std::vector<Tool> m_tools;
    std::vector<QWidget*> m_pages;
    QButtonGroup* m_buttons;
    QStackedWidget* m_stack;
};
