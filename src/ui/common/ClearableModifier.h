#pragma once

#include <QObject>

class QAction;
class QLineEdit;

/// A clear button at the trailing end of a line edit, shown only while the
/// field has keyboard focus and holds text; a click empties the field. Lives as
/// a child of the field it decorates.
class ClearableModifier final : public QObject {
    Q_OBJECT
public:
    /// Decorates `field` (once; a second call returns the same modifier).
    static ClearableModifier* apply(QLineEdit& field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ClearableModifier(QLineEdit& field);
    void refresh();

    QLineEdit& m_field;
    QAction* m_action = nullptr;
    bool m_isFocused = false;
};

namespace ui {
inline ClearableModifier* clearable(QLineEdit& field)
{
    return ClearableModifier::apply(field);
}
} // namespace ui
