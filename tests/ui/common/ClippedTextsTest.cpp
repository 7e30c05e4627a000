// The reading that finds texts not drawn whole: a label, a wrapping label and a button each too
// small for their text are found, and the same at their own size are not.
#include "support/ScreenReading.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(ClippedTexts, TextsWithoutTheirRoomAreFoundAndTheOthersNot)
{
    QWidget window;
    window.resize(600, 400);
    auto* narrow = new QLabel(QStringLiteral("Previous Session Photos"), &window);
    narrow->setGeometry(10, 10, 60, 30);
    auto* wide = new QLabel(QStringLiteral("Previous Session Photos"), &window);
    wide->setGeometry(10, 50, 400, 30);
    auto* low
        = new QLabel(QStringLiteral("A longer note that wraps over three or four lines in its narrow room"), &window);
    low->setWordWrap(true);
    low->setGeometry(10, 90, 120, 20);
    auto* cut = new QPushButton(QStringLiteral("Reassign photos to code"), &window);
    cut->setGeometry(10, 200, 70, 30);
    auto* whole = new QPushButton(QStringLiteral("Delete"), &window);
    whole->setGeometry(10, 240, 200, 30);
    window.show();
    QApplication::processEvents();
    const QString faults = uitest::clippedTexts(&window).join('\n');
    EXPECT_EQ(uitest::clippedTexts(&window).size(), 3) << faults.toStdString();
    EXPECT_TRUE(faults.contains(QStringLiteral("needs"))) << faults.toStdString();
    EXPECT_TRUE(faults.contains(QStringLiteral("A longer note"))) << faults.toStdString();
    EXPECT_TRUE(faults.contains(QStringLiteral("Reassign photos"))) << faults.toStdString();
    EXPECT_FALSE(faults.contains(QStringLiteral("Delete"))) << faults.toStdString();
}

} // namespace
