/*
 * Operates the edit controls of textbox and stamp layers as a user would and checks the records
 * they send. Each control calls a commit callback with a record that holds only what changed, and
 * a recorder collects these records in order. Border, background and shadow are the exception:
 * their records are complete, whichever part was touched. The table of style cases serves both
 * layer types, since both contain the same style fields. Other tests compare what a control shows
 * with what it sends, because labels are rounded or cut while the value underneath is kept.
 */
#include "presentation/ThemeColors.h"
#include "support/FindWidgets.h"
#include "support/TemplateTestSupport.h"
#include "templates/VraxLayerEditDrafts.h"
#include "templates/VraxLayerSamples.h"
#include "ui/common/ThemedSegmentedPicker.h"
#include "ui/editors/DecorationEditFields.h"
#include "ui/editors/StampEditFields.h"
#include "ui/editors/TextboxEditFields.h"
#include "ui/editors/VraxEditControls.h"
#include "ui/editors/VraxTextStyleFields.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace vraxsamples;
using TextboxEdits = VraxTemplateSerializer::TextboxEdits;
using StampEdits = VraxTemplateSerializer::StampEdits;
namespace E = VraxLayerEditDrafts;

// Qt::red as the layers store it: channels from 0 to 1 instead of 0 to 255, and fully opaque.
const VraxColor kPicked = VraxColor::sRGB(1, 0, 0, 1);

void clickSegment(ThemedSegmentedPicker* picker, int segment)
{
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(segment).center());
}

/// The value the stepper called `stepper` under `root` shows.
template <class R>
QString stepperText(const R& root, const char* stepper)
{
    // Looked up in two steps because each stepper has a label of this same name; searching from
    // the root could find another stepper's label.
    return uitest::named<QLabel>(uitest::named<VraxStepper>(root, stepper), "stepperValue")->text();
}

/// What the well's swatch shows over a dark and over a light square of its checkerboard.
std::pair<QColor, QColor> swatchShown(VraxColorWell* well)
{
    QImage image = well->grab().toImage();
    // On a scaled screen the grab has more pixels than the widget has units. Dropping the ratio
    // and scaling back to the widget's size makes the fixed positions below hold on every screen.
    image.setDevicePixelRatio(1);
    image = image.scaled(well->size());
    // Two points in the same row, five pixels apart: the first lies over a dark square and the
    // second over a light one.
    return {image.pixelColor(12, 7), image.pixelColor(17, 7)};
}

/// The opacity the swatch shows: how little of the checkerboard comes through it.
double shownOpacity(VraxColorWell* well)
{
    // A swatch of opacity a lets 1 - a of the ground through, so the difference between the two
    // points shrinks by that factor. If the squares differ by 100 in sum and the two points by 20,
    // the opacity is 1 - 20 / 100 = 0.8. The swatch's own colour cancels out.
    const auto [overDark, overLight] = swatchShown(well);
    const QColor light = ContentColors::checkerLight();
    const QColor dark = ContentColors::checkerDark();
    const auto sum = [](const QColor& c) { return c.red() + c.green() + c.blue(); };
    return 1 - double(sum(overLight) - sum(overDark)) / (sum(light) - sum(dark));
}

void choose(QComboBox* picker, const QString& value)
{
    // Looks for the stored value and not the label. A missing value is reported here, but the
    // assertion leaves only this helper and not the calling test.
    const int index = picker->findData(value);
    ASSERT_GE(index, 0) << value.toStdString();
    picker->setCurrentIndex(index);
    // Qt sends activated only for a choice made by the user, and setCurrentIndex is not one, so
    // the signal is sent by hand.
    emit picker->activated(index);
}

// The callback from commit() points back to this object, so a recorder has to be declared before
// the fields that use it and must not be moved afterwards.
template <class Edits>
struct Recorder {
    std::vector<Edits> records;
    auto commit()
    {
        return [this](const Edits& e) { records.push_back(e); };
    }
};

// What the operator does to one control of the style fields.
using StyleAction = std::function<void(VraxTextStyleFields&)>;
// One row of the table: a name for the failure message, the action on the control, and the edit
// expected from it with everything else unset.
struct StyleCase {
    const char* field;
    StyleAction act;
    VraxStyleEdit edit;
};

// The expected values are one action away from the sample layer: a step up adds 1 to the size, a
// step down takes one degree off the rotation, and a typed "X" lands behind the font name.
std::vector<StyleCase> styleCases()
{
    return {
        {"font",
            [](VraxTextStyleFields& s) {
                QTest::keyClicks(uitest::named<QLineEdit>(s, "fontField"), QStringLiteral("X"));
            },
            {.fontName = u"HelveticaX"_qs}},
        {"size", [](VraxTextStyleFields& s) { uitest::named<VraxStepper>(s, "sizeStepper")->stepUp(); },
            {.fontSize = 49}},
        {"colour", [](VraxTextStyleFields& s) { uitest::named<VraxColorWell>(s, "colorWell")->pick(Qt::red); },
            {.color = kPicked}},
        {"alignment",
            [](VraxTextStyleFields& s) { clickSegment(uitest::named<ThemedSegmentedPicker>(s, "alignmentPicker"), 2); },
            {.textAlignment = u"right"_qs}},
        {"rotation", [](VraxTextStyleFields& s) { uitest::named<VraxStepper>(s, "rotationStepper")->stepDown(); },
            {.rotation = E::radiansFromDegrees(-1)}},
        {"border",
            [](VraxTextStyleFields& s) {
                // The toggles sit one level deeper, in the decoration fields. Switching one on
                // sends the full set of its values, so the expected edit also names the defaults,
                // such as width 2.
                uitest::named<QCheckBox>(uitest::named<DecorationEditFields>(s, "decorations"), "borderToggle")
                    ->click();
            },
            {.border = VraxBorderAttrs{true, false, VraxColor::opaqueBlack(), 2}}},
        {"background",
            [](VraxTextStyleFields& s) {
                uitest::named<QCheckBox>(uitest::named<DecorationEditFields>(s, "decorations"), "backgroundToggle")
                    ->click();
            },
            {.background = VraxBackgroundAttrs{true, VraxColor::sRGB(1, 1, 0, 0.8)}}},
        {"shadow",
            [](VraxTextStyleFields& s) {
                uitest::named<QCheckBox>(uitest::named<DecorationEditFields>(s, "decorations"), "shadowToggle")
                    ->click();
            },
            {.shadow = VraxShadowAttrs{true, 8, VraxColor::sRGB(0, 0, 0, 0.7), QSizeF(3, 3)}}},
    };
}

TEST(VraxLayerEditFieldsTest, EachTextboxFieldCommitsARecordWithOnlyItself)
{
    // New fields and a new recorder for each case, so an earlier edit cannot show up in a later
    // record.
    for (const StyleCase& c : styleCases()) {
        SCOPED_TRACE(c.field);
        Recorder<TextboxEdits> recorder;
        TextboxEditFields fields(textbox(0, u"Hi"_qs), recorder.commit());
        fields.resize(300, 600);
        fields.show();
        // The alignment case clicks at a position inside the picker, which has its place only
        // after the window is laid out and shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fields));
        EXPECT_TRUE(recorder.records.empty()); // showing commits nothing
        c.act(*uitest::named<VraxTextStyleFields>(fields, "textStyle"));
        ASSERT_EQ(recorder.records.size(), 1u);
        // The style edit is turned into a textbox record and compared as a whole, so a second
        // field that was set by mistake would fail here too.
        EXPECT_EQ(recorder.records[0], c.edit.as<TextboxEdits>());
    }
    Recorder<TextboxEdits> recorder;
    TextboxEditFields fields(textbox(0, u"Hi"_qs), recorder.commit());
    fields.show();
    // The caret goes behind "Hi" first; otherwise the "!" could land in front of it.
    fields.textField()->moveCursor(QTextCursor::End);
    QTest::keyClicks(fields.textField(), QStringLiteral("!"));
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(recorder.records[0], TextboxEdits{.string = u"Hi!"_qs});
}

TEST(VraxLayerEditFieldsTest, EachStampFieldCommitsARecordWithOnlyItself)
{
    struct Case {
        const char* field;
        std::function<void(StampEditFields&)> act;
        StampEdits edit;
    };
    std::vector<Case> cases{
        {"key", [](StampEditFields& s) { choose(uitest::named<QComboBox>(s, "keyPicker"), u"date"_qs); },
            {.key = u"date"_qs}},
        {"prefix",
            [](StampEditFields& s) {
                QTest::keyClicks(uitest::named<QLineEdit>(s, "prefixField"), QStringLiteral("a"));
            },
            {.prefixString = u"a"_qs}},
        {"hide extension", [](StampEditFields& s) { uitest::named<QCheckBox>(s, "hideExtensionToggle")->click(); },
            {.hideExtension = true}},
        {"hide number", [](StampEditFields& s) { uitest::named<QCheckBox>(s, "hideImageNumberToggle")->click(); },
            {.hideImageNumber = true}},
    };
    // Adds the eight style cases to the four of the stamp itself. Each action is copied into its
    // new case, because the table it comes from exists only during this loop.
    for (const StyleCase& c : styleCases())
        cases.push_back(
            {c.field, [act = c.act](StampEditFields& s) { act(*uitest::named<VraxTextStyleFields>(s, "textStyle")); },
                c.edit.as<StampEdits>()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Recorder<StampEdits> recorder;
        // The key has to be filename: for other keys, such as date, the two hide toggles are
        // disabled and a click on them would do nothing.
        StampEditFields fields(stamp(0, u"filename"_qs), recorder.commit());
        fields.resize(300, 800);
        fields.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fields));
        EXPECT_TRUE(recorder.records.empty());
        c.act(fields);
        ASSERT_EQ(recorder.records.size(), 1u);
        EXPECT_EQ(recorder.records[0], c.edit);
    }
    // The date format of a date stamp.
    Recorder<StampEdits> recorder;
    // The format picker belongs to date stamps, so this case needs a layer of its own that starts
    // from another format.
    StampEditFields fields(stamp(0, u"date"_qs, u"shortDate"_qs), recorder.commit());
    choose(uitest::named<QComboBox>(fields, "dateFormatPicker"), u"longDate"_qs);
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(recorder.records[0], StampEdits{.stringFormat = u"longDate"_qs});
}

TEST(VraxLayerEditFieldsTest, TypingCommitsEveryEditAsTheWholeText)
{
    Recorder<TextboxEdits> recorder;
    TextboxEditFields fields(textbox(0), recorder.commit());
    fields.show();
    // One record per key: "H", then "Hi". Backspace and the retyped letter add two more.
    QTest::keyClicks(fields.textField(), QStringLiteral("Hi"));
    QTest::keyClick(fields.textField(), Qt::Key_Backspace);
    // Without Shift this key types a small "i", so the text is "Hi" again.
    QTest::keyClick(fields.textField(), Qt::Key_I);
    std::vector<std::optional<QString>> strings;
    for (const auto& r : recorder.records)
        strings.push_back(r.string);
    // deleting and retyping the same letter sends the stored text again
    EXPECT_EQ(strings, (std::vector<std::optional<QString>>{u"H"_qs, u"Hi"_qs, u"H"_qs, u"Hi"_qs}));

    // Clearing the font shows the placeholder and sends the empty name.
    recorder.records.clear();
    QLineEdit* font = uitest::named<QLineEdit>(fields, "fontField");
    font->selectAll();
    QTest::keyClick(font, Qt::Key_Delete);
    ASSERT_EQ(recorder.records.size(), 1u);
    // The name is set and empty, which is not the same as unset: an unset field would mean that
    // the font was not touched.
    EXPECT_EQ(recorder.records[0], TextboxEdits{.fontName = QString()});
    EXPECT_EQ(font->placeholderText(), u"Helvetica"_qs);
}

TEST(VraxLayerEditFieldsTest, PastedControlCharactersNeverReachTheRecord)
{
    Recorder<StampEdits> recorder;
    StampEditFields fields(stamp(0, u"filename"_qs), recorder.commit());
    fields.show();
    QLineEdit* prefix = uitest::named<QLineEdit>(fields, "prefixField");
    prefix->setFocus();
    // Between "No." and the space sits a control character. Only that one is dropped; the space
    // stays.
    prefix->insert(QString::fromUtf16(u"No.\u0007 "));
    emit prefix->textEdited(prefix->text()); // insert() is not an edit of the operator's
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(recorder.records[0], StampEdits{.prefixString = u"No. "_qs});
    // The field is cleaned as well as the record, so what is shown and what is stored stay the
    // same.
    EXPECT_EQ(prefix->text(), u"No. "_qs);

    Recorder<TextboxEdits> text;
    TextboxEditFields box(textbox(0), text.commit());
    box.textField()->insertPlainText(QString::fromUtf16(u"a\u0001b\nc"));
    ASSERT_FALSE(text.records.empty());
    // The line break is kept although it is a control character too, since a textbox can have
    // several lines. Only the last record is compared, as one paste may send more than one.
    EXPECT_EQ(text.records.back(), TextboxEdits{.string = u"ab\nc"_qs});
    EXPECT_EQ(box.textField()->toPlainText(), u"ab\nc"_qs);
}

TEST(VraxLayerEditFieldsTest, StepperLabelsAndUnits)
{
    auto layer = textbox(0);
    layer.fontSize = 12.9;
    layer.rotation = 0.5;
    Recorder<TextboxEdits> recorder;
    TextboxEditFields fields(layer, recorder.commit());
    VraxTextStyleFields& style = *uitest::named<VraxTextStyleFields>(fields, "textStyle");
    EXPECT_EQ(stepperText(style, "sizeStepper"), u"12 pt"_qs);
    // Degrees are rounded where sizes are cut: 0.5 radians are 28.65 degrees and show as 29, while
    // 12.9 points show as 12.
    EXPECT_EQ(stepperText(style, "rotationStepper"), u"29\u00B0"_qs);
    uitest::named<VraxStepper>(style, "sizeStepper")->stepUp();
    uitest::named<VraxStepper>(style, "rotationStepper")->stepUp();
    ASSERT_EQ(recorder.records.size(), 2u);
    // The step starts from the stored 12.9 and not from the 12 on the label, so the fraction
    // survives.
    EXPECT_DOUBLE_EQ(*recorder.records[0].fontSize, 13.9);
    EXPECT_EQ(stepperText(style, "sizeStepper"), u"13 pt"_qs);
    // shown in degrees, sent in radians
    EXPECT_DOUBLE_EQ(*recorder.records[1].rotation, 0.5174532925199433);
    EXPECT_EQ(stepperText(style, "rotationStepper"), u"30\u00B0"_qs);

    // A stamp turned a quarter shows 90°.
    auto turned = stamp(0, u"filename"_qs);
    turned.rotation = E::kPi / 2;
    // No callback is given, as this layer is only shown and nothing is edited.
    StampEditFields stampFields(turned, nullptr);
    EXPECT_EQ(stepperText(stampFields, "rotationStepper"), u"90\u00B0"_qs);

    // Sizes only a file can hold open without harm.
    layer.fontSize = std::numeric_limits<double>::infinity();
    TextboxEditFields huge(layer, recorder.commit());
    EXPECT_EQ(stepperText(huge, "sizeStepper"), u"inf pt"_qs);
    // Far beyond the range of an integer. Only the unit is checked, so the digits shown for such a
    // size are left open.
    layer.fontSize = 1e30;
    TextboxEditFields large(layer, recorder.commit());
    EXPECT_TRUE(stepperText(large, "sizeStepper").endsWith(u" pt"_qs));
}

TEST(VraxLayerEditFieldsTest, AnUnknownAlignmentSelectsNoSegment)
{
    auto layer = textbox(0);
    layer.textAlignment = u"justify"_qs;
    Recorder<TextboxEdits> recorder;
    TextboxEditFields fields(layer, recorder.commit());
    ThemedSegmentedPicker* picker = uitest::named<ThemedSegmentedPicker>(fields, "alignmentPicker");
    // None of the three segments may look chosen, or the page would claim an alignment that the
    // file does not have. The unknown value stays until a segment is clicked.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(picker->isSelected(i));
    fields.show();
    clickSegment(picker, 1);
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(recorder.records[0], TextboxEdits{.textAlignment = u"center"_qs});
    clickSegment(picker, 1); // the segment already chosen
    EXPECT_EQ(recorder.records.size(), 1u);
}

TEST(VraxLayerEditFieldsTest, StampKeyDecidesFormatAndFlags)
{
    struct Case {
        const char* key;
        bool dateSection;
        bool flagsEnabled;
        const char* lastEntry;
    };
    // The sections ignore letter case but the list does not: "Date" opens the date section and
    // "FileName" enables the toggles, yet both get a custom entry because only the exact spelling
    // is listed. An empty key also gets one, while "time" is listed and needs none.
    const Case cases[] = {
        {"filename", false, true, "editText"},
        {"Date", true, false, "(custom: Date)"},
        {"FileName", false, true, "(custom: FileName)"},
        {"", false, false, "(custom: )"},
        {"time", false, false, "editText"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        StampEditFields fields(stamp(0, QString::fromLatin1(c.key)), nullptr);
        fields.show();
        EXPECT_EQ(uitest::named<QWidget>(fields, "dateFormatSection")->isVisible(), c.dateSection);
        EXPECT_EQ(uitest::named<QCheckBox>(fields, "hideExtensionToggle")->isEnabled(), c.flagsEnabled);
        EXPECT_EQ(uitest::named<QCheckBox>(fields, "hideImageNumberToggle")->isEnabled(), c.flagsEnabled);
        QComboBox* keys = uitest::named<QComboBox>(fields, "keyPicker");
        EXPECT_EQ(keys->itemText(keys->count() - 1), QString::fromLatin1(c.lastEntry));
        // The entry may read "(custom: Date)", but its data is the bare key, so the layer's own
        // spelling is kept.
        EXPECT_EQ(keys->currentData().toString(), QString::fromLatin1(c.key));
    }

    // Picking "date" shows the format at once; the flags keep their states.
    auto layer = stamp(0, u"Photo"_qs, u"yyyy"_qs);
    layer.hideExtension = true;
    Recorder<StampEdits> recorder;
    StampEditFields fields(layer, recorder.commit());
    fields.show();
    choose(uitest::named<QComboBox>(fields, "keyPicker"), u"date"_qs);
    // The change of key sends the key alone; the format and the flags that go on or off with it
    // are not part of the record.
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(recorder.records[0], StampEdits{.key = u"date"_qs});
    EXPECT_TRUE(uitest::named<QWidget>(fields, "dateFormatSection")->isVisible());
    // The picker does not list "yyyy", so it appears as a custom entry and is not replaced by a
    // listed format.
    EXPECT_EQ(uitest::named<QComboBox>(fields, "dateFormatPicker")->currentText(), u"(custom: yyyy)"_qs);
    EXPECT_EQ(uitest::named<QComboBox>(fields, "keyPicker")->count(), 13); // "(custom: Photo)" is gone
    EXPECT_TRUE(uitest::named<QCheckBox>(fields, "hideExtensionToggle")->isChecked());
    EXPECT_FALSE(uitest::named<QCheckBox>(fields, "hideExtensionToggle")->isEnabled());
    choose(uitest::named<QComboBox>(fields, "keyPicker"), u"date"_qs); // the same key again
    EXPECT_EQ(recorder.records.size(), 1u);
}

TEST(VraxLayerEditFieldsTest, DecorationsCommitCompleteRecords)
{
    std::vector<VraxShadowAttrs> shadows;
    std::vector<VraxBorderAttrs> borders;
    std::vector<VraxBackgroundAttrs> backgrounds;
    // The first three arguments are the layer's shadow, border and background, here all absent,
    // and the three callbacks follow in the same order.
    DecorationEditFields fields(
        std::nullopt, std::nullopt, std::nullopt, [&](const VraxShadowAttrs& s) { shadows.push_back(s); },
        [&](const VraxBorderAttrs& b) { borders.push_back(b); },
        [&](const VraxBackgroundAttrs& b) { backgrounds.push_back(b); });
    fields.show();
    // Defaults shown, the dependent rows off, nothing sent.
    EXPECT_FALSE(uitest::named<QCheckBox>(fields, "borderToggle")->isChecked());
    EXPECT_EQ(stepperText(fields, "borderWidth"), u"2 pt"_qs);
    EXPECT_FALSE(uitest::named<VraxStepper>(fields, "borderWidth")->isEnabled());
    EXPECT_FALSE(uitest::named<QCheckBox>(fields, "clipToggle")->isEnabled());
    EXPECT_FALSE(uitest::named<VraxStepper>(fields, "shadowBlur")->isEnabled());
    EXPECT_TRUE(uitest::named<VraxColorWell>(fields, "shadowColor")->isEnabled());
    EXPECT_EQ(stepperText(fields, "shadowBlur"), u"8"_qs);
    // The default background is yellow at opacity 0.8. The margin of 0.02 covers the rounding of
    // colours to whole steps.
    EXPECT_NEAR(shownOpacity(uitest::named<VraxColorWell>(fields, "backgroundColor")), 0.8, 0.02);
    EXPECT_TRUE(shadows.empty() && borders.empty() && backgrounds.empty());

    // A colour while the border is off travels with enabled false.
    uitest::named<VraxColorWell>(fields, "borderColor")->pick(Qt::red);
    ASSERT_EQ(borders.size(), 1u);
    // Picking a colour does not switch the border on. The record still carries the default width
    // of 2, since whoever receives it gets the whole border.
    EXPECT_EQ(borders[0], (VraxBorderAttrs{false, false, kPicked, 2}));
    uitest::named<QCheckBox>(fields, "borderToggle")->click();
    EXPECT_TRUE(uitest::named<VraxStepper>(fields, "borderWidth")->isEnabled());
    uitest::named<VraxStepper>(fields, "borderWidth")->stepUp();
    uitest::named<QCheckBox>(fields, "borderToggle")->click();
    // Four actions and four records: colour, on, width, off. Each one builds on the values left by
    // the one before.
    ASSERT_EQ(borders.size(), 4u);
    EXPECT_EQ(borders[1], (VraxBorderAttrs{true, false, kPicked, 2}));
    EXPECT_EQ(borders[2], (VraxBorderAttrs{true, false, kPicked, 3}));
    EXPECT_EQ(borders[3], (VraxBorderAttrs{false, false, kPicked, 3})); // off keeps its values
    EXPECT_TRUE(shadows.empty() && backgrounds.empty());

    // Shadow offsets pass unchanged and carry the other drafts along.
    uitest::named<QCheckBox>(fields, "shadowToggle")->click();
    for (int i = 0; i < 8; ++i)
        uitest::named<VraxStepper>(fields, "shadowOffsetX")->stepDown();
    // One record for the toggle and eight for the steps. The x offset goes from 3 down to -5,
    // while y stays at 3.
    ASSERT_EQ(shadows.size(), 9u);
    EXPECT_EQ(shadows.back(), (VraxShadowAttrs{true, 8, VraxColor::sRGB(0, 0, 0, 0.7), QSizeF(-5, 3)}));
    uitest::named<VraxColorWell>(fields, "shadowColor")->pick(QColor());
    // An invalid colour cannot be stored. The fallback is the colour of the layer's own shadow,
    // and without one it is opaque black, not the default shown before.
    EXPECT_EQ(shadows.back().color, VraxColor::opaqueBlack()); // no colour and no shadow of the layer
    uitest::named<VraxColorWell>(fields, "shadowColor")->pick(QColor());
    EXPECT_EQ(shadows.size(), 10u); // the same colour again sends nothing
}

TEST(VraxLayerEditFieldsTest, TheColourDialogCommitsWhatIsConfirmed)
{
    std::vector<VraxBackgroundAttrs> backgrounds;
    // Only the background callback is given, because the test touches neither shadow nor border.
    DecorationEditFields fields(std::nullopt, std::nullopt, std::nullopt, nullptr, nullptr,
        [&](const VraxBackgroundAttrs& b) { backgrounds.push_back(b); });
    fields.show();
    uitest::named<VraxColorWell>(fields, "backgroundColor")->click();
    // The click returns while the dialog is still open, so the test can find it as a child of the
    // well and operate it.
    auto* dialog = uitest::named<VraxColorWell>(fields, "backgroundColor")->findChild<QColorDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    dialog->setCurrentColor(QColor(0, 0, 255, 255));
    EXPECT_TRUE(backgrounds.empty()); // nothing until it is confirmed
    dialog->accept();
    ASSERT_EQ(backgrounds.size(), 1u);
    // Confirming sends the new colour with the background still off, as picking a colour is no
    // reason to switch it on.
    EXPECT_EQ(backgrounds[0], (VraxBackgroundAttrs{false, VraxColor::sRGB(0, 0, 1, 1)}));
    const auto [overDark, overLight] = swatchShown(uitest::named<VraxColorWell>(fields, "backgroundColor"));
    // An opaque colour hides the checkerboard, so both points show the same pure blue.
    EXPECT_EQ(overDark, QColor(0, 0, 255));
    EXPECT_EQ(overLight, QColor(0, 0, 255));
}

TEST(VraxLayerEditFieldsTest, FractionsFromTheFileAreKeptAndTheRangeHolds)
{
    // The offsets start near the ends of the range from -200 to 200: x has one step left upwards,
    // and y has none left downwards.
    const VraxShadowAttrs shadow{true, 2.5, VraxColor::sRGB(0, 0, 1, 0.5), QSizeF(199, -200)};
    const VraxBorderAttrs border{true, false, VraxColor::opaqueWhite(), 1.5};
    std::vector<VraxShadowAttrs> shadows;
    std::vector<VraxBorderAttrs> borders;
    DecorationEditFields fields(
        shadow, border, std::nullopt, [&](const VraxShadowAttrs& s) { shadows.push_back(s); },
        [&](const VraxBorderAttrs& b) { borders.push_back(b); }, nullptr);
    // The blur of 2.5 is cut to 2 on the label, but the step below gives 3.5 and not 3.
    EXPECT_EQ(stepperText(fields, "shadowBlur"), u"2"_qs);
    uitest::named<VraxStepper>(fields, "shadowBlur")->stepUp();
    uitest::named<VraxStepper>(fields, "borderWidth")->stepUp();
    ASSERT_EQ(shadows.size(), 1u);
    EXPECT_EQ(shadows[0], (VraxShadowAttrs{true, 3.5, shadow.color, QSizeF(199, -200)}));
    EXPECT_EQ(borders[0], (VraxBorderAttrs{true, false, VraxColor::opaqueWhite(), 2.5}));
    uitest::named<VraxStepper>(fields, "shadowOffsetX")->stepUp();
    uitest::named<VraxStepper>(fields, "shadowOffsetX")->stepUp(); // 200 is the end
    uitest::named<VraxStepper>(fields, "shadowOffsetY")->stepDown(); // -200 is the end
    // Of the three offset steps only the first changes anything, 199 to 200. With the blur before
    // it that makes two records, as a step at the end of the range sends none.
    EXPECT_EQ(shadows.size(), 2u);
    EXPECT_EQ(shadows.back().offset, QSizeF(200, -200));
    EXPECT_FALSE(
        uitest::named<QToolButton>(uitest::named<VraxStepper>(fields, "shadowOffsetX"), "upButton")->isEnabled());
    // A picked colour without a usable form falls back to the layer's.
    uitest::named<VraxColorWell>(fields, "borderColor")->pick(QColor());
    // The layer has a border here, so its white is the fallback, not the black used when the layer
    // has no such decoration.
    EXPECT_EQ(borders.back().color, VraxColor::opaqueWhite());
}

} // namespace
