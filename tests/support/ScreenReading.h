#pragma once

// Reading a shown window as a user does: every text's contrast against the
// pixels behind it, and every control as the accessibility tree offers it.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QImage;
class QWidget;

namespace uitest {

/// One text on screen and how it reads against its ground.
struct TextReading {
    QString text;
    QString widget; // class and object name, to find it
    QRect rect; // in the window
    double contrast = 0;
    unsigned int ground = 0; // the colours measured, as QRgb
    unsigned int ink = 0;
};

/// Every text the visible widgets of `window` show (labels, buttons, tabs,
/// fields, list rows), measured in `picture`, a grab of `window`: the ground
/// is the commonest pixel of the text's rectangle, the text colour the pixel
/// that stands out most from it, or the widget's palette colour where that
/// pixel is an anti-aliased mix of the ground and it.
QList<TextReading> readTexts(QWidget* window, const QImage& picture);

/// The texts `widget` draws by hand, in the order it draws them, from a paint made now.
QStringList textsPaintedBy(QWidget& widget);

/// One icon on screen (a button's, or a label's picture) and how it reads
/// against the ground around it.
struct IconReading {
    QString widget; // class, object name and accessible name or tooltip, to find it
    QRect rect; // the icon's drawn pixels, in the window
    double contrast = 0;
    unsigned int ground = 0;
    unsigned int ink = 0;
};

/// Every icon the visible, enabled buttons and the visible labels with a picture
/// under `window` show. Each widget is grabbed as shown and again with its icon
/// drawn blank, so the pixels that differ are the icon's own wherever it lies; the
/// ground is the commonest pixel around them in the blank grab, and the ink the
/// icon's most opaque pixels: the contrast a tenth of its pixels reach.
QList<IconReading> readIcons(QWidget* window);

/// A control of the accessibility tree: what a screen reader says of it.
struct AccessibleControl {
    QString role;
    QString name;
    QString widget;
    bool checkable = false;
    bool checked = false;
    bool focusable = false;
};

/// The interactive elements (buttons, fields, boxes, sliders, tabs, list
/// items are left out) under `root` that are shown on screen.
QList<AccessibleControl> accessibleControls(QWidget* root);

} // namespace uitest
