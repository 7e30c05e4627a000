#pragma once

#include "betatools/VraxBrowserDetail.h"

#include <QFrame>
#include <QWidget>

#include <optional>

class QLabel;
class QTextEdit;
class QToolButton;
class QVBoxLayout;

// The pieces the canvas and package browser pages are built from.
namespace ui::vrax {

/// The caption font, optionally in its monospaced variant.
QFont captionFont(const QFont& body, bool monospaced);
/// A plain-text label (text from files is never rich text), optionally selectable.
QLabel* textLabel(const QString& text, QWidget* parent, bool selectable = false);
/// Colours `label`'s text with the theme's secondary or tertiary colour.
void setSecondary(QLabel* label);
void setTertiary(QLabel* label);

/// A label and its value side by side; the label column is as wide in every row.
QWidget* labelledRow(const QString& label, QWidget* value, QWidget* parent);
/// A row of a detail section: a labelled value, or an extra element's row.
QWidget* detailRow(const VraxDetailRow& row, QWidget* parent);

/// A small rounded square of a colour with a faint border.
class ColorSwatch final : public QWidget {
    Q_OBJECT
public:
    explicit ColorSwatch(const QColor& color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {22, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

} // namespace ui::vrax

/// One extra element of a VRAX record: its key as the label, its value as
/// selectable text and, when the value is a hexadecimal colour, a swatch of it.
class VraxExtraRow final : public QWidget {
    Q_OBJECT
public:
    VraxExtraRow(const QString& key, const QString& value, QWidget* parent = nullptr);

private:
    ui::vrax::ColorSwatch* m_swatch = nullptr;
};

namespace ui::vrax {

/// The card of one destination: kind header, its field rows, its extras.
class DestinationCard final : public QWidget {
    Q_OBJECT
public:
    DestinationCard(const VraxDestinationCard& card, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A header that opens and closes the content below it.
class Disclosure final : public QWidget {
    Q_OBJECT
public:
    Disclosure(QWidget* label, QWidget* content, QWidget* parent = nullptr);
    /// Opens or closes without telling `toggled`.
    void setExpanded(bool expanded);

signals:
    /// The operator opened or closed it.
    void toggled(bool expanded);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QToolButton* m_indicator;
    QWidget* m_content;
    bool m_expanded = false;
};

/// Read-only, selectable text that wraps at the width and grows with its
/// content up to a height, then scrolls.
class RawTextBlock final : public QWidget {
    Q_OBJECT
public:
    RawTextBlock(int maxHeight, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();

    QTextEdit* m_edit;
    int m_maxHeight;
};

/// A template's row: role in bold, an arrow, its file path.
QWidget* templateRow(const VraxCanvasTemplate& entry, QWidget* parent);

} // namespace ui::vrax
