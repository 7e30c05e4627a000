// The one family of buttons in each theme, as the screen draws it: a button out of use is its
// fill faded to 35 % over the ground in every theme and every role, a destructive one is red,
// and no button has a gradient or bevel (its face is one colour from top to bottom).
#include "ui/common/ButtonFamily.h"
#include "support/ThemeScreenshots.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

struct Shown {
    QWidget ground;
    QPushButton* on;
    QPushButton* off;
    explicit Shown(ButtonRole role)
    {
        auto* row = new QHBoxLayout(&ground);
        on = new QPushButton(QStringLiteral("Delete"), &ground);
        off = new QPushButton(QStringLiteral("Delete"), &ground);
        for (QPushButton* button : {on, off}) {
            ui::setButtonRole(*button, role);
            button->setMinimumSize(120, 36);
            row->addWidget(button);
        }
        off->setEnabled(false);
        ground.resize(300, 70);
        ground.show();
        QApplication::processEvents();
    }
    // A point of the face clear of the title and the rounded corners.
    static QPoint face(const QPushButton* button)
    {
        return button->geometry().topLeft() + QPoint(6, button->height() / 2);
    }
};

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

TEST(ButtonFamily, OutOfUseLooksTheSameWayInEveryThemeAndRole)
{
    for (const ButtonRole role : {ButtonRole::normal, ButtonRole::primary, ButtonRole::destructive, ButtonRole::success,
             ButtonRole::warning, ButtonRole::active}) {
        uitest::inThemes(QStringLiteral("button-family-%1").arg(int(role)),
            {AppTheme::pictavo, AppTheme::light, AppTheme::dark}, [&](const QString& shot) {
                Shown shown(role);
                const QImage picture = shown.ground.grab().toImage();
                EXPECT_TRUE(uitest::screenshot(picture, shot));
                const QRgb ground = picture.pixel(2, 2);
                const QRgb on = picture.pixel(Shown::face(shown.on));
                const QRgb off = picture.pixel(Shown::face(shown.off));
                // Faded to 35 % of the way from the ground to the face, whatever the colours.
                const auto faded = [&](int g, int f) { return g + 0.35 * (f - g); };
                const QColor expected(int(faded(qRed(ground), qRed(on))), int(faded(qGreen(ground), qGreen(on))),
                    int(faded(qBlue(ground), qBlue(on))));
                EXPECT_LE(distance(off, expected.rgb()), 9) << shot.toStdString() << " role " << int(role);
                // One colour from top to bottom: no bevel, no gradient.
                const QPoint top = shown.on->geometry().topLeft() + QPoint(6, 4);
                const QPoint bottom = shown.on->geometry().bottomLeft() + QPoint(6, -4);
                EXPECT_LE(distance(picture.pixel(top), picture.pixel(bottom)), 3) << shot.toStdString();
                if (role == ButtonRole::destructive) {
                    EXPECT_GT(qRed(on), qGreen(on) + 60) << shot.toStdString();
                    EXPECT_GT(qRed(on), qBlue(on) + 40) << shot.toStdString();
                }
            });
    }
}

} // namespace
