#pragma once

#include "ui/common/ThemePalette.h"

#include "foundation/AppTheme.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

/// Small builders shared by the settings sections.
namespace ui::settings {

/// Shows files in the desktop's file manager; tests put a recorder in.
using RevealFiles = std::function<void(const QStringList& paths)>;
/// `reveal`, or the desktop's file manager when none is given (which says over
/// `from` when there is none).
RevealFiles revealOrFileManager(RevealFiles reveal, QWidget* from);

/// A switch with its text as label, tinted green.
QCheckBox* makeToggle(const QString& text, QWidget* parent = nullptr);
/// A label at the leading edge, the control at the trailing edge.
QWidget* labelled(const QString& label, QWidget* control, QWidget* parent = nullptr);
using ui::followTheme;

/// Puts the files on the clipboard as files (to paste into a mail or a folder);
/// this desktop has no share menu.
void copyFilesToClipboard(const QStringList& paths);
/// A flat, leading-aligned action row: a symbol and its text.
QPushButton* rowButton(const QString& symbol, const QString& text, QWidget* parent = nullptr);
/// The text of a destructive action, drawn in red.
void tintDestructive(QWidget& widget);
/// A caption help text, plain.
QLabel* helpText(const QString& text, bool tertiary, QWidget* parent = nullptr);
/// Selects the item whose data equals `value`, or none.
void selectData(QComboBox& box, const QVariant& value);

} // namespace ui::settings
