// The rows of the Folders tab's lists as a screen reader hears them and as the screen draws
// them: what a row shows is what it says, a name's underscores are drawn, and a failed upload's
// line stands out from the others in every theme.
#include "presentation/QueueControls.h"
#include "support/ScreenReading.h"
#include "support/ThemeScreenshots.h"
#include "ui/common/PaintedText.h"
#include "ui/folders/FileRowList.h"

#include <QAccessible>
#include <QApplication>

#include <gtest/gtest.h>

namespace {

FileRow row(const QString& name, std::optional<QueueRowStatus> status)
{
    return {QStringLiteral("/nowhere/") + name, name, QStringLiteral("AB12"), QStringLiteral("studio7"),
        QStringLiteral("LOC12345"), std::move(status)};
}

struct ShownRows {
    FileRowList list;
    explicit ShownRows(QList<FileRow> rows)
    {
        list.rows().setRows(std::move(rows));
        list.resize(420, 260);
        list.show();
        QApplication::processEvents();
    }
    QImage picture() { return list.viewport()->grab().toImage(); }
};

TEST(FileRows, ARowSaysWhatItShows)
{
    ShownRows shown({row(QStringLiteral("ma_done_01.jpg"),
        queueRowStatus(QueueKind::http, QueueItemState::failed, QStringLiteral("Server said 500")))});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&shown.list);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->childCount(), 1);
    QAccessibleInterface* first = list->child(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("ma_done_01.jpg"));
    const QString said = first->text(QAccessible::Name) + QLatin1Char(' ') + first->text(QAccessible::Description);
    for (const QString& shownText : uitest::textsPaintedBy(*shown.list.viewport()))
        EXPECT_TRUE(said.contains(shownText)) << shownText.toStdString() << " is not in: " << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("[studio7 / LOC12345]"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Server said 500"))) << said.toStdString();
}

// A name with underscores and the same name with blanks must not look the same.
TEST(FileRows, UnderscoresAreDrawn)
{
    ShownRows underscored({row(QStringLiteral("ma_done_01.jpg"), std::nullopt)});
    ShownRows blank({row(QStringLiteral("ma done 01.jpg"), std::nullopt)});
    EXPECT_NE(underscored.picture(), blank.picture());
}

TEST(FileRows, AFailedUploadsLineStandsOutInEveryTheme)
{
    uitest::inThemes(QStringLiteral("file-rows-failure"), {AppTheme::pictavo, AppTheme::light, AppTheme::dark},
        [](const QString& shot) {
            ShownRows shown({row(QStringLiteral("ma1.jpg"),
                                 queueRowStatus(QueueKind::http, QueueItemState::pending, {})),
                row(QStringLiteral("ma2.jpg"),
                    queueRowStatus(QueueKind::http, QueueItemState::failed, QStringLiteral("Connection refused")))});
            const QImage picture = shown.picture();
            EXPECT_TRUE(uitest::screenshot(picture, shot));
            std::optional<ui::PaintedText> pending, failed;
            for (const ui::PaintedText& text : ui::paintedTexts(*shown.list.viewport())) {
                if (text.text == QStringLiteral("Pending"))
                    pending = text;
                if (text.text == QStringLiteral("Connection refused"))
                    failed = text;
            }
            ASSERT_TRUE(pending && failed) << shot.toStdString();
            const ThemePalette& colours = palette(ThemeManager::shared().current());
            // Red where red reads; on the brand's blue, white on a red badge.
            const QRgb under = picture.pixel(failed->rect.left() - 2, failed->rect.center().y());
            if (colours.errorText == colours.foreground) {
                EXPECT_EQ(QColor(under), colours.errorFill) << shot.toStdString();
            } else {
                EXPECT_EQ(failed->ink, colours.errorText) << shot.toStdString();
                EXPECT_GT(failed->ink.red(), failed->ink.green() + 40) << shot.toStdString();
                EXPECT_NE(failed->ink, pending->ink) << shot.toStdString();
            }
            // And every line reads, as the screen draws it.
            for (const uitest::TextReading& reading : uitest::readTexts(&shown.list, shown.list.grab().toImage()))
                EXPECT_GE(reading.contrast, 4.5) << shot.toStdString() << " \"" << reading.text.toStdString() << "\"";
        });
}

} // namespace
