#pragma once

// Reading a shown window as a user does: every text's contrast against the
// pixels behind it, and every control as the accessibility tree offers it.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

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
/// fields, list rows, what widgets and item delegates draw by hand),
/// measured in `picture`, a grab of `window`: the ground is the commonest pixel
/// of the text's rectangle, the text colour the pixel that stands out most
/// from it, as drawn (a stem that covers no whole pixel reads as the screen
/// shows it, not as the palette names it).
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

/// A control's edge as the screen shows it: how its boundary (its fill or its
/// outline, whichever stands out more) reads against the ground around it.
struct OutlineReading {
    QString widget;
    QRect rect; // the control's shape (a box's mark alone), in the window
    double contrast = 0;
    unsigned int ground = 0;
    unsigned int edge = 0;
};

/// The edges of the visible, enabled controls under `window` whose shape is
/// what shows them to be controls (fields, boxes, spin boxes, push buttons
/// that are not flat, check and radio marks), measured in `picture`, a grab of
/// `window`: on each side, the pixel across the edge that stands out most from
/// the ground just outside it; the side that stands out least counts.
QList<OutlineReading> readOutlines(QWidget* window, const QImage& picture);

/// How the ring round the control the keyboard is on reads against the ground
/// it is drawn on: the window grabbed with and without the ring, the pixels
/// that differ being the ring's, its commonest colour against the commonest
/// it covers; 0 when no ring shows round `focus` (or round the compound it is
/// part of), none when `focus` draws its own.
std::optional<double> focusRingContrast(QWidget* focus);

/// Where the Tab order goes back against the screen: a control reached after
/// one that stands below it in the same column, counting from the control
/// that stands first (Tab goes round, `round` may start anywhere). One line
/// per pair.
QStringList focusOrderFaults(const QList<QWidget*>& round, QWidget* window);

/// The texts under `root` that are not drawn whole: a label, button or box
/// whose text needs more room than it has (a label that wraps, more height),
/// shown whole on screen (a page scrolled away is read when it shows). One
/// line each.
QStringList clippedTexts(QWidget* root);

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

/// Whether `preview`, a camera's live picture, shows a frame: its middle fifth,
/// which overlays leave clear, is no longer all the black painted before one came.
bool showsCameraPicture(QWidget* preview);

} // namespace uitest
