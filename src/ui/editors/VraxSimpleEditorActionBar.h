#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class VraxSimpleEditState;

/// The strip above the simple editor's canvas: undo and redo with their
/// counts, the active layer's shift and the number of edited layers while
/// anything is dirty, "Reset All" while edits exist and "Save" while dirty.
class VraxSimpleEditorActionBar final : public QWidget {
    Q_OBJECT
public:
    VraxSimpleEditorActionBar(VraxSimpleEditState& state, std::function<void()> save, QWidget* parent = nullptr);

    /// Whether the host gave a save callback (Save shows only then).
    void setCanSave(bool canSave);
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VraxSimpleEditState& m_state;
    bool m_canSave = false;
    QToolButton* m_undo;
    QToolButton* m_redo;
    QLabel* m_pencil;
    QLabel* m_delta;
    QLabel* m_note;
    QPushButton* m_resetAll;
    QPushButton* m_save;
};
