// Sheets over their window, as the screen shows them with no window manager to frame them:
// over the window's middle, never larger than it, with an edge of their own, and the window
// behind dimmed while they are open.
#include "ui/common/SheetFrame.h"
#include "support/ThemeScreenshots.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

double luminance(QRgb rgb)
{
    return 0.2126 * qRed(rgb) + 0.7152 * qGreen(rgb) + 0.0722 * qBlue(rgb);
}

// The screen as a compositor shows it: the window, and the sheet over it where it stands.
QImage screen(QWidget& owner, QDialog& sheet)
{
    QImage shown(owner.frameGeometry().bottomRight().x() + 400, owner.frameGeometry().bottomRight().y() + 400,
        QImage::Format_RGB32);
    shown.fill(Qt::black);
    QPainter painter(&shown);
    painter.drawImage(owner.geometry().topLeft(), owner.grab().toImage());
    if (sheet.isVisible())
        painter.drawImage(sheet.geometry().topLeft(), sheet.grab().toImage());
    return shown;
}

struct Owner {
    QWidget window;
    Owner()
    {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new QLabel(QStringLiteral("The window behind"), &window));
        window.setGeometry(120, 80, 900, 700);
        window.show();
        QApplication::processEvents();
    }
};

TEST(SheetFrame, ASheetStandsOverTheMiddleOfItsWindowNoLargerThanIt)
{
    uitest::inThemes(
        QStringLiteral("sheet-frame"), {AppTheme::pictavo, AppTheme::light, AppTheme::dark}, [](const QString& shot) {
            Owner owner;
            const QImage before = owner.window.grab().toImage();
            QDialog sheet(&owner.window);
            new QLabel(QStringLiteral("A sheet"), &sheet);
            // Larger than the window, as the background chooser asks to be.
            sheet.resize(960, 760);
            sheet.open();
            QApplication::processEvents();
            const QRect area = owner.window.geometry();
            EXPECT_TRUE(area.contains(sheet.geometry()))
                << shot.toStdString() << " sheet at " << sheet.geometry().x() << "," << sheet.geometry().y() << " "
                << sheet.width() << "x" << sheet.height();
            EXPECT_LE(std::abs(sheet.geometry().center().x() - area.center().x()), 1);
            EXPECT_LE(std::abs(sheet.geometry().center().y() - area.center().y()), 1);

            // The window behind is dimmed while the sheet is open.
            ASSERT_NE(ui::scrimOver(owner.window), nullptr);
            const QImage dimmed = owner.window.grab().toImage();
            const QPoint corner(4, 4);
            EXPECT_LT(luminance(dimmed.pixel(corner)), luminance(before.pixel(corner)) * 0.7) << shot.toStdString();

            // The sheet's edge stands out from its own ground, whatever is behind it.
            const QImage face = sheet.grab().toImage();
            const QRgb inside = face.pixel(face.width() / 2, face.height() / 2);
            EXPECT_NE(face.pixel(0, face.height() / 2), inside) << shot.toStdString();
            EXPECT_NE(face.pixel(face.width() / 2, 0), inside) << shot.toStdString();
            EXPECT_TRUE(uitest::screenshot(screen(owner.window, sheet), shot));

            sheet.reject();
            QApplication::processEvents();
            EXPECT_EQ(ui::scrimOver(owner.window), nullptr);
        });
}

TEST(SheetFrame, ASheetOverASheetDimsTheFirstAndTheWindowStaysDimmed)
{
    Owner owner;
    QDialog first(&owner.window);
    first.resize(500, 400);
    first.open();
    QDialog second(&first);
    second.resize(300, 200);
    second.open();
    QApplication::processEvents();
    EXPECT_NE(ui::scrimOver(owner.window), nullptr);
    EXPECT_NE(ui::scrimOver(first), nullptr);
    EXPECT_TRUE(first.geometry().contains(second.geometry()));
    second.reject();
    QApplication::processEvents();
    EXPECT_EQ(ui::scrimOver(first), nullptr);
    EXPECT_NE(ui::scrimOver(owner.window), nullptr);
    first.reject();
    QApplication::processEvents();
    EXPECT_EQ(ui::scrimOver(owner.window), nullptr);
}

TEST(SheetFrame, ADialogThatGoesAwayOpenLeavesNoScrim)
{
    Owner owner;
    auto* sheet = new QDialog(&owner.window);
    sheet->open();
    QApplication::processEvents();
    ASSERT_NE(ui::scrimOver(owner.window), nullptr);
    delete sheet;
    QApplication::processEvents();
    EXPECT_EQ(ui::scrimOver(owner.window), nullptr);
}

// A camera's live picture with its shutter stands alone over the whole window, whatever its size.
TEST(SheetFrame, ASheetThatFillsItsWindowCoversItAndFollowsItsSize)
{
    Owner owner;
    QDialog live(&owner.window);
    live.setMinimumSize(720, 540);
    ui::fillsItsWindow(live);
    live.open();
    QApplication::processEvents();
    EXPECT_EQ(live.geometry(), owner.window.geometry());
    owner.window.setGeometry(60, 40, 1300, 740);
    QApplication::processEvents();
    EXPECT_EQ(live.geometry(), owner.window.geometry());
    live.reject();
}

} // namespace
