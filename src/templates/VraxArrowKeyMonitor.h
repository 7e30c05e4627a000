#pragma once

#include <Qt>

#include <functional>

/// The layer editor's keyboard: arrows nudge the selected layer (1 unit, 10
/// with Shift; other modifiers do not matter), Ctrl+Z undoes and
/// Ctrl+Shift+Z redoes. Ctrl stands for the maker's Command key, Alt for
/// Option and Meta for Control; Z is the key that types Z in the current
/// layout. Keys typed into a text input are never taken.
class VraxArrowKeyMonitor {
public:
    /// One key press as the application saw it.
    struct KeyPress {
        int key = 0; ///< Qt::Key
        Qt::KeyboardModifiers modifiers;
        bool focusEditsText = false; ///< the focused widget is a text input
    };

    /// What a key press means to the editor, before any callback is asked.
    struct Decision {
        enum class Action { pass, undo, redo, arrow };
        Action action = Action::pass;
        double dx = 0;
        double dy = 0;
    };

    static Decision decide(const KeyPress& press);

    /// Asks the callback the decision names; true when the key is used up.
    /// A missing callback passes the key on.
    bool handle(const KeyPress& press) const;

    std::function<bool(double dx, double dy)> onArrow;
    std::function<bool()> onUndo;
    std::function<bool()> onRedo;
};
