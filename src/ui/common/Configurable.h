#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>

class ObjectEditMode;

class QToolButton;

namespace ui {

/// Builds the option controls of a configurable view each time its popover opens.
using OptionsBuilder = std::function<QWidget*(QWidget* parent)>;

/// Marks `view` configurable: while `mode` is on, a dashed accent frame
/// follows its bounds and a gear sits 6 pixels in from its top-trailing
/// corner; the gear opens a popover titled `label` with the options below
/// it. Neither changes the view's size or takes its clicks. Returns the
/// decoration, a child of `view`.
class ConfigurableDecoration* makeConfigurable(
    QWidget* view, ObjectEditMode& mode, const OptionsBuilder& options, const QString& label = {});

/// The frame and the gear of one configurable view.
class ConfigurableDecoration final : public QWidget {
    Q_OBJECT

public:
    ConfigurableDecoration(QWidget* view, ObjectEditMode& mode, OptionsBuilder options, QString label);

    void openOptions();

    static constexpr int kInset = 6;
    static constexpr int kPopoverMinWidth = 240;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    void showMode(bool on);

    QWidget* m_view;
    OptionsBuilder m_options;
    QString m_label;
    QToolButton* m_gear;
    QPointer<QFrame> m_popover;
};

} // namespace ui
