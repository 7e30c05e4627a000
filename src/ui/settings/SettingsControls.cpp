/*
 * Provides the widget builders and small helpers that settings sections share. Colours are
 * attached through theme followers instead of being set once, so they can follow a later theme
 * change. New widgets belong to the given parent, and with a null parent to the caller.
 */
#include "ui/settings/SettingsControls.h"

#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "ui/common/FileReveal.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPushButton>

#include <algorithm>

namespace ui::settings {

RevealFiles revealOrFileManager(RevealFiles reveal, QWidget* from)
{
    if (reveal)
        return reveal;
    // The returned function keeps the bare pointer, so it must not be called after that widget is
    // gone.
    return [from](const QStringList& paths) { ui::revealInFileManager(from, paths); };
}

QCheckBox* makeToggle(const QString& text, QWidget* parent)
{
    auto* toggle = new QCheckBox(text, parent);
    followTheme(*toggle, QPalette::Highlight, [](AppTheme theme) { return SystemColors::green(colorScheme(theme)); });
    return toggle;
}

QWidget* labelled(const QString& label, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ui::plainLabel(label, row));
    layout->addStretch(1);
    // The row takes over the control, which is from then on deleted with it.
    control->setParent(row);
    layout->addWidget(control);
    // A screen reader names the field by its label: the control, or the first field in it.
    QWidget* field = control;
    // The bit test also accepts StrongFocus and WheelFocus, as both contain TabFocus. A container
    // passes the name on to its first focusable descendant. A plain value label has none, so field
    // becomes null and nothing is named.
    if (!(control->focusPolicy() & Qt::TabFocus)) {
        const QList<QWidget*> inside = control->findChildren<QWidget*>();
        const auto first
            = std::ranges::find_if(inside, [](const QWidget* w) { return w->focusPolicy() & Qt::TabFocus; });
        field = first == inside.end() ? nullptr : *first;
    }
    // A name the control already has is kept.
    if (field && field->accessibleName().isEmpty())
        field->setAccessibleName(label);
    return row;
}

void copyFilesToClipboard(const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    auto* data = new QMimeData;
    data->setUrls(urls);
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(data);
}

QPushButton* rowButton(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* button = ui::withSymbol(new QPushButton(text, parent), symbol);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("text-align: left"));
    // Drawn on the row, not on a button face. A text colour follower, as a theme change
    // applies the style sheet again and that would keep the previous theme's colour.
    ui::followTextColor(*button, &ThemePalette::foreground);
    return button;
}

void tintDestructive(QWidget& widget)
{
    ui::followTextColor(widget, &ThemePalette::errorText);
}

QLabel* helpText(const QString& text, bool tertiary, QWidget* parent)
{
    QLabel* label = ui::plainLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(ui::textStyleFont(label->font(), ui::TextStyle::caption));
    // The flag is captured by value because the function can run again long after this call has
    // returned.
    followTheme(*label, QPalette::WindowText, [tertiary](AppTheme theme) {
        return tertiary ? ::palette(theme).tertiaryText : ::palette(theme).secondaryText;
    });
    return label;
}

void selectData(QComboBox& box, const QVariant& value)
{
    // findData() gives -1 for a value that is not in the box, and index -1 clears the selection.
    box.setCurrentIndex(box.findData(value));
}

} // namespace ui::settings
