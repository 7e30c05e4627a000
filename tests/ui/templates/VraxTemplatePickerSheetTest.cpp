/*
 * Drives the template picker dialog against a temporary template tree and a temporary defaults
 * file. A test writes templates, stores a path under the key, opens the sheet on it, works the
 * kind, category and template controls, and then reads back the labels, the dialog result and the
 * stored path. The folders must be in place before the sheet opens, because the tests expect its
 * menus to be filled straight after. The preview is drawn later, so tests that look at it wait for
 * it first.
 */
#include "ui/templates/VraxTemplatePickerSheet.h"

#include "SampleTemplates.h"
#include "foundation/DefaultsStore.h"
#include "support/FindWidgets.h"
#include "support/ScreenReading.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/common/ThemedSegmentedPicker.h"
#include "ui/templates/VraxTemplatePreviewPane.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using templatetest::VraxTree;
using Kind = VraxTemplatePickerController::Kind;

// Holds the template tree, the settings and the sample paths that the tests compare with. The
// sheets are locals of the tests, so they are gone before these members are.
class VraxTemplatePickerSheetTest : public ::testing::Test {
protected:
    // The folder of one kind; the kind's raw value doubles as the folder's name.
    QString kind(Kind k) const { return tree.root() + QStringLiteral("/Templates/") + toRaw(k); }
    // Puts two categories under the preview kind and one under the print kind. Birthdays sorts
    // before Weddings, so Party is what the sheet falls back to at index 0, while summer and print
    // serve as stored paths that differ from it.
    void writeSamples()
    {
        party = uitest::writeSampleTemplate(tree, kind(Kind::preview) + QStringLiteral("/Birthdays/Party.xml"),
            QStringLiteral("Happy Birthday"), QColor(0xFF, 0x9A, 0x9E), QColor(0xFA, 0xD0, 0xC4));
        summer = uitest::writeSampleTemplate(tree, kind(Kind::preview) + QStringLiteral("/Weddings/Summer Wedding.xml"),
            QStringLiteral("Summer Wedding"), QColor(0xF6, 0xD3, 0x65), QColor(0xFD, 0xA0, 0x85));
        print = uitest::writeSampleTemplate(tree, kind(Kind::print) + QStringLiteral("/Weddings/Print 4x6.xml"),
            QStringLiteral("Print 4x6"), QColor(0x89, 0xF7, 0xFE), QColor(0x66, 0xA6, 0xFF), {1200, 1800});
    }
    // Stores the path first and builds the sheet afterwards, so that the sheet finds it when it
    // reads its binding. An empty path stands for nothing chosen yet. The caller owns the sheet
    // and can still query it after it has closed.
    std::unique_ptr<VraxTemplatePickerSheet> open(const QString& key, const QString& storedPath)
    {
        defaults.setValue(key, storedPath);
        auto sheet = std::make_unique<VraxTemplatePickerSheet>(VraxPathBinding::userDefault(key, defaults),
            QStringLiteral("Default VRAX Template"), QStringLiteral("Set as default"));
        sheet->show();
        return sheet;
    }
    // Only the newest render's picture is shown, and its arrival ends the rendering.
    static bool previewShown(const VraxTemplatePickerSheet& sheet)
    {
        // Gives false when the picture does not come before the wait ends, so callers assert on
        // it.
        return testsupport::waitUntil([&] {
            return uitest::named<VraxTemplatePreviewPane>(sheet, "previewPane")->showing()
                == VraxTemplatePreviewPane::Showing::picture;
        });
    }
    /// Picks the menu's entry at `index` as a click on it does.
    static void pick(QComboBox* menu, int index)
    {
        // Setting the index from code does not emit activated, which Qt keeps for choices made by
        // the user, so the signal is sent by hand.
        menu->setCurrentIndex(index);
        emit menu->activated(index);
    }
    static QComboBox* categoryMenu(const std::unique_ptr<VraxTemplatePickerSheet>& sheet)
    {
        return uitest::named<QComboBox>(sheet, "categoryMenu");
    }
    static QLabel* pathLabel(const std::unique_ptr<VraxTemplatePickerSheet>& sheet)
    {
        return uitest::named<QLabel>(sheet, "pathLabel");
    }

    VraxTree tree;
    // Has to stay declared before the store, whose initializer takes the path of this folder.
    QTemporaryDir configDir;
    DefaultsStore defaults{configDir.path() + QStringLiteral("/defaults.json")};
    QString party, summer, print;
    const QString key = QStringLiteral("prefVraxTemplatePath");
};

TEST_F(VraxTemplatePickerSheetTest, OpensOnTheStoredTemplateAndConfirmWritesIt)
{
    writeSamples();
    // The stored template is of the print kind and not the first one listed, so the expectations
    // below fail if the sheet ignores the stored path and opens on its defaults.
    auto sheet = open(key, print);
    EXPECT_EQ(
        uitest::named<ThemedSegmentedPicker>(sheet, "kindPicker")->selection().toInt(), static_cast<int>(Kind::print));
    EXPECT_EQ(categoryMenu(sheet)->currentText(), QStringLiteral("Weddings"));
    EXPECT_EQ(uitest::named<QComboBox>(sheet, "templateMenu")->currentText(), QStringLiteral("Print 4x6"));
    EXPECT_EQ(pathLabel(sheet)->text(), print);
    // Plain text keeps a path that happens to contain markup characters readable as it is.
    EXPECT_EQ(pathLabel(sheet)->textFormat(), Qt::PlainText);
    EXPECT_EQ(uitest::named<QPushButton>(sheet, "confirmTemplate")->text(), QStringLiteral("Set as default"));
    ASSERT_TRUE(previewShown(*sheet));

    // Another template, then confirm: its path is written and the sheet closes.
    uitest::named<ThemedSegmentedPicker>(sheet, "kindPicker")->setSelection(static_cast<int>(Kind::preview));
    // Changing the kind moves the category and the template to the first entries of the new kind,
    // Birthdays and Party, although Weddings exists under both kinds.
    EXPECT_EQ(categoryMenu(sheet)->currentText(), QStringLiteral("Birthdays"));
    EXPECT_EQ(uitest::named<QComboBox>(sheet, "templateMenu")->currentText(), QStringLiteral("Party"));
    uitest::named<QPushButton>(sheet, "confirmTemplate")->click();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(defaults.stringValue(key), party);
}

TEST_F(VraxTemplatePickerSheetTest, CancelAndEscapeLeaveTheStoredPath)
{
    writeSamples();
    for (const bool escape : {false, true}) {
        auto sheet = open(key, summer);
        // Moves the choice from summer to party, so there is a pending change to throw away. The
        // label follows it at once, while the store must still hold summer after either way out.
        pick(categoryMenu(sheet), 0);
        EXPECT_EQ(pathLabel(sheet)->text(), party);
        if (escape)
            QTest::keyClick(sheet.get(), Qt::Key_Escape);
        else
            uitest::button(sheet, QStringLiteral("Cancel"))->click();
        EXPECT_EQ(sheet->result(), QDialog::Rejected);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(defaults.stringValue(key), summer);
    }
}

TEST_F(VraxTemplatePickerSheetTest, ReturnConfirmsOnlyWithATemplate)
{
    writeSamples();
    VraxTree::mkdir(kind(Kind::preview) + QStringLiteral("/Empty"));
    auto sheet = open(key, QString());
    // Looked up by name, so the test does not depend on where the empty folder is sorted.
    const int empty = categoryMenu(sheet)->findText(QStringLiteral("Empty"));
    pick(categoryMenu(sheet), empty);
    EXPECT_TRUE(uitest::named<QLabel>(sheet, "noTemplatesLabel")->isVisible());
    EXPECT_EQ(uitest::named<QLabel>(sheet, "noTemplatesLabel")->text(), QStringLiteral("(none in this category)"));
    EXPECT_FALSE(uitest::named<QPushButton>(sheet, "confirmTemplate")->isEnabled());
    // With the confirm button disabled, Return must neither accept nor close the sheet.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());

    // Back in Birthdays there is a template again, so the same key now confirms and writes it.
    pick(categoryMenu(sheet), 0);
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(defaults.stringValue(key), party);
}

TEST_F(VraxTemplatePickerSheetTest, MessagesForMissingFolders)
{
    // Takes away the whole tree the fixture made, so the sheet finds no root at all; an absent
    // kind folder is the other case, tested further down.
    QDir(tree.root()).removeRecursively();
    auto none = open(key, QString());
    EXPECT_FALSE(none->showsSelection());
    EXPECT_EQ(uitest::named<QLabel>(none, "messageLabel")->text(),
        QStringLiteral("No VRAX folder available on this machine."));
    EXPECT_FALSE(uitest::named<QPushButton>(none, "confirmTemplate")->isEnabled());

    // Brings the root back with the preview kind alone. The sheet therefore opens with a selection
    // and loses it on the switch to print, which has no folder.
    uitest::writeSampleTemplate(tree, kind(Kind::preview) + QStringLiteral("/Birthdays/Party.xml"),
        QStringLiteral("Party"), Qt::red, Qt::yellow);
    auto sheet = open(key, QString());
    EXPECT_TRUE(sheet->showsSelection());
    uitest::named<ThemedSegmentedPicker>(sheet, "kindPicker")->setSelection(static_cast<int>(Kind::print));
    EXPECT_FALSE(sheet->showsSelection());
    EXPECT_EQ(uitest::named<QLabel>(sheet, "messageLabel")->text(),
        QStringLiteral("No categories found under ") + kind(Kind::print) + QStringLiteral("."));
    // The message contains a folder path, so it too is shown without reading markup.
    EXPECT_EQ(uitest::named<QLabel>(sheet, "messageLabel")->textFormat(), Qt::PlainText);
    EXPECT_FALSE(uitest::named<QPushButton>(sheet, "confirmTemplate")->isEnabled());
}

TEST_F(VraxTemplatePickerSheetTest, PreviewSaysWhyATemplateCannotBeShown)
{
    // The layout is well formed but asks for 28000 x 28000, or 784 million pixels, so the refusal
    // comes from its size and not from parsing.
    VraxTree::write(kind(Kind::preview) + QStringLiteral("/Big/Huge.xml"), "<layout size=\"{28000, 28000}\"/>");
    auto sheet = open(key, QString());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return uitest::named<VraxTemplatePreviewPane>(sheet, "previewPane")->showing()
            == VraxTemplatePreviewPane::Showing::noPreview;
    }));
    // The pane paints its texts itself, so they are collected from a paint: the headline first,
    // then the reason.
    const QStringList texts = uitest::textsPaintedBy(*uitest::named<VraxTemplatePreviewPane>(sheet, "previewPane"));
    ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts[0], QStringLiteral("No preview"));
    EXPECT_TRUE(texts[1].contains(QStringLiteral("too large for a canvas"))) << texts[1].toStdString();
    EXPECT_TRUE(uitest::named<QPushButton>(sheet, "confirmTemplate")->isEnabled()); // it can still be chosen
}

// Pictures of the sheet for a person to look at.
TEST_F(VraxTemplatePickerSheetTest, Screenshots)
{
    writeSamples();
    uitest::inLightAndDark(QStringLiteral("vrax-picker"), [&](const QString& shot) {
        auto sheet = open(key, summer);
        sheet->resize(700, 720);
        // Without this wait the screenshot could catch the pane before its picture has arrived. A
        // failed assertion leaves just this lambda, not the whole test.
        ASSERT_TRUE(previewShown(*sheet));
        EXPECT_TRUE(uitest::screenshot(*sheet, shot)) << shot.toStdString();
    });
}

} // namespace
