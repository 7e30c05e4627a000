#pragma once

#include <QImage>
#include <QString>

#include <functional>

class QAbstractButton;
class QBoxLayout;
class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

/// What the two clean-up sheets of a session start share.
namespace cleanup {

/// "s" for every count but 1.
QString plural(int count);

/// "Delete <n> Photo[s]?"
QString deleteTitle(int count);

/// The warning icon, the bold heading and the centred description, added to `column`.
QLabel* addHeader(QBoxLayout& column, const QString& heading, const QString& description, QWidget* parent);

/// A full-width action button with a symbol; the prominent one in the theme's primary look.
QAbstractButton* actionButton(const QString& text, QStringView symbol, bool prominent, QWidget* parent);

/// `image` cut to a square of `side` pixels (filled, centred) with rounded corners.
QImage squareThumbnail(const QImage& image, int side, qreal devicePixelRatio);

/// The sheet's frame: its title, "Skip" (closes it, reporting nothing), the
/// warning icon, the heading and the description.
struct Frame {
    QVBoxLayout* column;
    QPushButton* skip;
    QLabel* description;
};
Frame frame(QDialog& sheet, const QString& title, const QString& heading, const QString& description);

/// A click runs `report` to its end, then closes the sheet.
void reportsAndCloses(QAbstractButton& button, QDialog& sheet, std::function<void()> report);
/// A click asks "Delete …?" first; "Delete" reports and closes, "Cancel" keeps the sheet.
void reportsAfterConfirmation(QAbstractButton& button, QDialog& sheet, const QString& title, const QString& message,
    std::function<void()> report);

} // namespace cleanup
