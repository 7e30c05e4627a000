/*
 * Drives the layer picker sidebar through its widgets, by clicks, key strokes and menu triggers,
 * and checks what it shows and what it reports to its host. Most tests build a sidebar from the
 * sample card and a set of recording callbacks, find child widgets by object name and compare the
 * recorded calls with the expected ones. Layers are addressed by their position in the template's
 * layer list, whereas the rows are displayed by z-index, topmost first. Two tests act as a full
 * host that applies an edit and passes the reloaded template back while the sidebar is still
 * handling that edit. The last test takes screenshots.
 */
#include "ui/editors/VraxLayerPickerSidebar.h"

#include "support/FindWidgets.h"
#include "support/TemplateTestSupport.h"
#include "support/ThemeScreenshots.h"
#include "templates/VraxLayerSamples.h"
#include "ui/editors/DecorationEditFields.h"
#include "ui/editors/StampEditFields.h"
#include "ui/editors/TextboxEditFields.h"
#include "ui/editors/VraxEditControls.h"
#include "ui/editors/VraxLayerRow.h"
#include "ui/editors/VraxTextStyleFields.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace vraxsamples;
using TextboxEdits = VraxTemplateSerializer::TextboxEdits;
using StampEdits = VraxTemplateSerializer::StampEdits;

// A birthday card: background frame, photo slot, greeting, date stamp and a nested template.
VraxTemplate card()
{
    // The first argument of the layer helpers is the z-index. The strings and numbers set here
    // reappear in the expectations below, such as the three text lines and the "Taken " prefix, so
    // changing them means changing those tests too.
    auto greeting = textbox(30, u"Happy Birthday,\nAnna!\nWith love"_qs);
    greeting.frame = QRectF(150, 840, 1500, 160);
    greeting.color = VraxColor::sRGB(0.85, 0.1, 0.38, 1);
    greeting.textAlignment = u"center"_qs;
    greeting.fontSize = 72;
    greeting.shadow = VraxShadowAttrs{true, 6, VraxColor::sRGB(0, 0, 0, 0.5), QSizeF(2, 4)};
    auto date = stamp(40, u"date"_qs, u"shortDate"_qs);
    date.frame = QRectF(1350, 1080, 400, 80);
    date.prefixString = u"Taken "_qs;
    date.rotation = -0.2617993877991494; // -15°
    // The position in this list is the index the tests use: 0 graphic, 1 image, 2 greeting, 3
    // date, 4 nested node. Their z-indexes are 10, 20, 30, 40 and -2, so only the node's place in
    // the list disagrees with its place in the stack.
    return withLayers({
        graphic(10, u"Graphics/Frames/gold frame.png"_qs, QRectF(0, 0, 1800, 1200)),
        image(20, u"image1"_qs, u"ImageFile"_qs, QRectF(150, 300, 600, 450)),
        greeting,
        date,
        node(-2, u"Nested/corner.xml"_qs),
    });
}

// Records what the sidebar reports, one vector per callback, in the order of arrival. A test can
// thereby check the arguments and also that nothing was reported twice or through the wrong
// callback.
struct Calls {
    std::vector<int> replaced;
    std::vector<std::pair<int, int>> moved;
    std::vector<AddLayerKind> added;
    std::vector<int> deleted;
    std::vector<std::pair<int, TextboxEdits>> textboxes;
    std::vector<std::pair<int, StampEdits>> stamps;

    // The lambdas capture this, so the Calls object must stay in place for as long as any of them
    // may be called; the tests that trigger callbacks declare it before the sidebar, which makes
    // it outlive the sidebar.
    VraxLayerPickerSidebar::Callbacks callbacks()
    {
        // The callbacks are matched by position: replace, move, add, delete, textbox edits, stamp
        // edits. Replace and delete both take a plain int, so swapping those two would still
        // compile and only show up as failing expectations.
        return {[this](int i) { replaced.push_back(i); },
            [this](int i, int s) {
                moved.push_back({i, s});
            },
            [this](AddLayerKind k) { added.push_back(k); }, [this](int i) { deleted.push_back(i); },
            [this](int i, const TextboxEdits& e) {
                textboxes.push_back({i, e});
            },
            [this](int i, const StampEdits& e) {
                stamps.push_back({i, e});
            }};
    }
};

/// The rows the sidebar shows, top to bottom.
QList<VraxLayerRow*> rows(const VraxLayerPickerSidebar& sidebar)
{
    return uitest::shownInOrder<VraxLayerRow>(sidebar, "layerRow");
}

// Turns the displayed rows into layer indexes, so that a test can state the expected stacking as
// plain numbers.
std::vector<int> shownOrder(const VraxLayerPickerSidebar& sidebar)
{
    std::vector<int> order;
    for (const auto* row : rows(sidebar))
        order.push_back(row->index());
    return order;
}

TEST(VraxLayerPickerSidebarTest, PaperHeaderAndRowsTopmostFirst)
{
    Calls calls;
    VraxLayerPickerSidebar sidebar(card(), std::nullopt, 300, calls.callbacks());
    // Sorted by z-index from high to low, 40, 30, 20, 10, -2 gives the layer indexes 3, 2, 1, 0,
    // 4.
    EXPECT_EQ(shownOrder(sidebar), (std::vector<int>{3, 2, 1, 0, 4}));
    // The labels are collected anew on each call, so the checks after the DPI change see the
    // updated texts. contains() on a string list compares whole entries, which means a label must
    // match exactly and not just include the text.
    const auto texts = [&] {
        QStringList all;
        for (const auto* label : sidebar.findChildren<QLabel*>())
            all << label->text();
        return all;
    };
    EXPECT_TRUE(texts().contains(u"(5)"_qs)); // node layers count too
    EXPECT_TRUE(texts().contains(u"1800 \u00D7 1200 px  (6\" \u00D7 4\")"_qs));
    EXPECT_TRUE(texts().contains(u"300"_qs));
    EXPECT_EQ(uitest::named<QLabel>(sidebar.rowForIndex(4), "zBadge")->text(), u"z-2"_qs);
    EXPECT_EQ(uitest::named<QLabel>(sidebar.rowForIndex(2), "layerTypeLabel")->text(), u"Textbox"_qs);
    // Three lines of text: one in the summary line.
    EXPECT_FALSE(uitest::named<VraxElidedLabel>(sidebar.rowForIndex(2), "shortSummaryLabel")->text().contains(u'\n'));

    // A fractional DPI shows that the label and the arithmetic treat it differently. The label
    // reads 254, while the inches use the full value: 1800 / 254.5 is 7.07 and 1200 / 254.5 is
    // 4.72.
    sidebar.setDisplayDPI(254.5);
    EXPECT_TRUE(texts().contains(u"254"_qs));
    EXPECT_TRUE(texts().contains(u"1800 \u00D7 1200 px  (7.07\" \u00D7 4.72\")"_qs));

    VraxLayerPickerSidebar empty(withLayers({}), std::nullopt, 300, {});
    EXPECT_TRUE(rows(empty).empty());
    // The add button depends on the callback and not on the layers: it is absent while no add
    // callback is set and appears as soon as one is supplied after construction.
    EXPECT_EQ(uitest::findNamed<QToolButton>(empty, "addLayerButton"), nullptr);
    empty.setOnAddLayer([](AddLayerKind) {});
    EXPECT_NE(uitest::findNamed<QToolButton>(empty, "addLayerButton"), nullptr);
}

TEST(VraxLayerPickerSidebarTest, AddMenuListsTheKindsAndReportsTheChoice)
{
    Calls calls;
    VraxLayerPickerSidebar sidebar(card(), std::nullopt, 300, calls.callbacks());
    QToolButton* add = uitest::named<QToolButton>(sidebar, "addLayerButton");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->toolTip(), u"Add a new layer on top of the stack"_qs);
    const auto entries = add->menu()->actions();
    QStringList titles;
    for (QAction* entry : entries) {
        titles << entry->text();
        EXPECT_FALSE(entry->icon().isNull()) << entry->text().toStdString();
        // trigger() runs the action as if it had been chosen, without opening the menu, so a
        // single pass over the entries collects the titles and fires the callbacks in the same
        // order.
        entry->trigger();
    }
    EXPECT_EQ(titles, (QStringList{u"Graphic"_qs, u"Image Slot"_qs, u"Text"_qs, u"Stamp"_qs}));
    EXPECT_EQ(calls.added,
        (std::vector{AddLayerKind::graphic, AddLayerKind::imageSlot, AddLayerKind::text, AddLayerKind::stamp}));
    EXPECT_EQ(sidebar.selectedIndex(), std::nullopt); // adding selects nothing by itself
}

TEST(VraxLayerPickerSidebarTest, TappingSelectsAndExpandsOneRow)
{
    VraxLayerPickerSidebar sidebar(card(), std::nullopt, 300, {});
    std::vector<std::optional<int>> reported;
    // Records the emitted selection changes, including the empty value sent when a row closes, so
    // the test can compare the whole sequence at the end.
    QObject::connect(&sidebar, &VraxLayerPickerSidebar::selectedIndexChanged,
        [&](std::optional<int> index) { reported.push_back(index); });
    // The sidebar gets a size and is shown before the simulated click, because the click is aimed
    // at a point inside the summary line and needs that widget to be laid out.
    sidebar.resize(300, 900);
    sidebar.show();

    QTest::mouseClick(uitest::named<QWidget>(sidebar.rowForIndex(1), "summaryLine"), Qt::LeftButton, {}, QPoint(60, 8));
    EXPECT_EQ(sidebar.selectedIndex(), 1);
    EXPECT_NE(uitest::findNamed<QWidget>(sidebar.rowForIndex(1), "layerDetail"), nullptr);
    uitest::named<QToolButton>(sidebar.rowForIndex(0), "disclosureButton")
        ->click(); // opening another row moves the selection
    EXPECT_EQ(sidebar.selectedIndex(), 0);
    EXPECT_EQ(uitest::findNamed<QWidget>(sidebar.rowForIndex(1), "layerDetail"), nullptr);
    uitest::named<QToolButton>(sidebar.rowForIndex(0), "disclosureButton")->click(); // closing the open row clears it
    sidebar.rowForIndex(3)->tapSummary();
    sidebar.rowForIndex(3)->tapSummary(); // a second tap clears it
    // One entry per user action: the click on row 1, opening row 0, closing row 0, then the two
    // taps on row 3. Moving from row 1 to row 0 reports only the new index, with no empty value in
    // between.
    EXPECT_EQ(reported, (std::vector<std::optional<int>>{1, 0, std::nullopt, 3, std::nullopt}));
    for (const auto* row : rows(sidebar))
        EXPECT_EQ(uitest::findNamed<QWidget>(row, "layerDetail"), nullptr);

    // The host's side of the binding reports nothing back; an unknown index expands no row.
    sidebar.setSelectedIndex(9);
    for (const auto* row : rows(sidebar))
        EXPECT_FALSE(row->isSelected());
    // Still the five entries from above, so setSelectedIndex() emitted nothing.
    EXPECT_EQ(reported.size(), 5u);
}

TEST(VraxLayerPickerSidebarTest, DetailShowsTheFrameInPixelsAndInches)
{
    // Fractional and negative values exercise the rounding: 12.7 becomes 13 and -3.2 becomes -3,
    // and a height of 0.9 shows as 1 px but as 0 inches, since 0.9 / 300 rounds to 0 at two
    // decimals.
    auto odd = graphic(-2, {}, QRectF(12.7, -3.2, 600.4, 0.9));
    // With a negative width the frame runs leftwards from x = 100, so its left edge is 100 - 40 =
    // 60. That is the origin expected below, and 60 / 300 gives the 0.2 inches.
    auto flipped = image(0, u"image1"_qs, {}, QRectF(100, 50, -40, 20));
    VraxLayerPickerSidebar sidebar(withLayers({odd, flipped}), 0, 300, {});
    const VraxLayerRow* row = sidebar.rowForIndex(0);
    EXPECT_EQ(uitest::named<QLabel>(row, "zindexValue")->text(), u"-2"_qs);
    // The numbers the file gets for this frame: {{13, -3}, {600, 1}}.
    EXPECT_EQ(uitest::named<QLabel>(row, "originValue")->text(), u"13, -3 px  (0.04\", -0.01\")"_qs);
    EXPECT_EQ(uitest::named<QLabel>(row, "sizeValue")->text(), u"600 \u00D7 1 px  (2\" \u00D7 0\")"_qs);
    EXPECT_EQ(uitest::findNamed<VraxElidedLabel>(row, "detailSummaryLabel"), nullptr); // no file path, no line
    sidebar.setSelectedIndex(1);
    EXPECT_EQ(uitest::named<QLabel>(sidebar.rowForIndex(1), "originValue")->text(), u"60, 50 px  (0.2\", 0.17\")"_qs);
}

TEST(VraxLayerPickerSidebarTest, ControlsFollowTheCallbacksAndTheStack)
{
    // What one selected layer should offer: whether the two order buttons are enabled, and whether
    // a replace button exists at all.
    struct Case {
        int index;
        bool forward;
        bool backward;
        bool replace;
    };
    // z: graphic 10, image 20, textbox 30, stamp 40, node -2
    const Case cases[] = {
        {0, true, true, true},
        {1, true, true, false},
        {2, true, true, false},
        {3, false, true, false},
        {4, true, false, false},
    };
    // A new sidebar and recorder per case keep the calls of one layer out of the next. The
    // callbacks only record and never change the template, so the enabled states stay valid
    // through the clicks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Calls calls;
        VraxLayerPickerSidebar sidebar(card(), c.index, 300, calls.callbacks());
        const VraxLayerRow* row = sidebar.rowForIndex(c.index);
        EXPECT_EQ(uitest::named<QToolButton>(row, "forwardButton")->isEnabled(), c.forward);
        EXPECT_EQ(uitest::named<QToolButton>(row, "backwardButton")->isEnabled(), c.backward);
        EXPECT_EQ(uitest::findNamed<QToolButton>(row, "replaceButton") != nullptr, c.replace);
        uitest::named<QToolButton>(row, "forwardButton")->click();
        uitest::named<QToolButton>(row, "backwardButton")->click();
        uitest::named<QToolButton>(row, "deleteLayerButton")->click();
        if (c.replace)
            uitest::named<QToolButton>(row, "replaceButton")->click();
        // The move callback takes the index and a step, +1 for forward and -1 for backward. Layer
        // 1 is expected to report {1, 1} and {1, -1}, whereas layer 3, already on top, reports
        // only {3, -1}.
        std::vector<std::pair<int, int>> moves; // a disabled button does nothing
        if (c.forward)
            moves.push_back({c.index, 1});
        if (c.backward)
            moves.push_back({c.index, -1});
        EXPECT_EQ(calls.moved, moves);
        EXPECT_EQ(calls.deleted, std::vector<int>{c.index});
        EXPECT_EQ(calls.replaced, c.replace ? std::vector<int>{c.index} : std::vector<int>{});
        EXPECT_EQ(sidebar.selectedIndex(), c.index); // the buttons leave the selection alone
    }

    // Equal z-indexes alone: neither way.
    VraxLayerPickerSidebar twins(withLayers({graphic(4), textbox(4)}), 1, 300, Calls().callbacks());
    EXPECT_FALSE(uitest::named<QToolButton>(twins.rowForIndex(1), "forwardButton")->isEnabled());
    EXPECT_FALSE(uitest::named<QToolButton>(twins.rowForIndex(1), "backwardButton")->isEnabled());

    // Without callbacks: no order row, no delete, no replace (even on a graphic), no editors.
    auto fixed = graphic(0);
    fixed.hasReplaceableContent = false;
    VraxLayerPickerSidebar bare(withLayers({fixed, textbox(1), stamp(2)}), 0, 300, {});
    // Visits each layer type in turn, because the editors and the replace button depend on the
    // type; a check on one type alone would miss the others.
    for (const int index : {0, 1, 2}) {
        bare.setSelectedIndex(index);
        const VraxLayerRow* row = bare.rowForIndex(index);
        EXPECT_EQ(uitest::findNamed<QWidget>(row, "orderRow"), nullptr);
        EXPECT_EQ(uitest::findNamed<QToolButton>(row, "deleteLayerButton"), nullptr);
        EXPECT_EQ(uitest::findNamed<QToolButton>(row, "replaceButton"), nullptr);
        EXPECT_EQ(row->textboxEditor(), nullptr);
        EXPECT_EQ(uitest::findNamed<StampEditFields>(row, "stampFields"), nullptr);
    }
    bare.setSelectedIndex(0);
    bare.setOnReplaceGraphic([](int) {}); // every graphic offers it, replaceable or not
    EXPECT_NE(uitest::findNamed<QToolButton>(bare.rowForIndex(0), "replaceButton"), nullptr);
}

TEST(VraxLayerPickerSidebarTest, EditsReachTheHostWithTheLayerIndex)
{
    Calls calls;
    VraxLayerPickerSidebar sidebar(card(), 2, 300, calls.callbacks());
    sidebar.resize(300, 1400);
    sidebar.show();
    // Three lines of text: two of them in the detail.
    EXPECT_EQ(uitest::named<VraxElidedLabel>(sidebar.rowForIndex(2), "detailSummaryLabel")->text().count(u'\n'), 1);
    TextboxEditFields* editor = sidebar.rowForIndex(2)->textboxEditor();
    ASSERT_NE(editor, nullptr);
    // Puts the caret at the end first, because typed characters go in wherever it stands and the
    // expected text has the new "!" last.
    editor->textField()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->textField(), QStringLiteral("!"));
    ASSERT_EQ(calls.textboxes.size(), 1u);
    EXPECT_EQ(calls.textboxes[0].first, 2);
    // The whole edit is compared, not just the string, so an edit that also carried unchanged
    // fields such as the font size would fail here.
    EXPECT_EQ(calls.textboxes[0].second, TextboxEdits{.string = u"Happy Birthday,\nAnna!\nWith love!"_qs});

    sidebar.setSelectedIndex(3);
    StampEditFields* stampEditor = uitest::named<StampEditFields>(sidebar.rowForIndex(3), "stampFields");
    ASSERT_NE(stampEditor, nullptr);
    // end(false) moves the caret behind "Taken " without selecting it, so the typed x is appended
    // rather than replacing the prefix.
    uitest::named<QLineEdit>(stampEditor, "prefixField")->end(false);
    QTest::keyClicks(uitest::named<QLineEdit>(stampEditor, "prefixField"), QStringLiteral("x"));
    ASSERT_EQ(calls.stamps.size(), 1u);
    EXPECT_EQ(calls.stamps[0].first, 3);
    EXPECT_EQ(calls.stamps[0].second, StampEdits{.prefixString = u"Taken x"_qs});
    // Editing the stamp must not be reported as a textbox edit or as a move or deletion; the one
    // textbox entry is left over from the first half.
    EXPECT_TRUE(calls.textboxes.size() == 1 && calls.moved.empty() && calls.deleted.empty());
}

TEST(VraxLayerPickerSidebarTest, AReloadKeepsTheOpenEditorAndWhatWasTyped)
{
    Calls calls;
    VraxTemplate shown = card();
    VraxLayerPickerSidebar sidebar(shown, 2, 300, {});
    // The host writes each edit and hands the reloaded template back at once.
    sidebar.setOnUpdateTextbox([&](int index, const TextboxEdits& edits) {
        calls.textboxes.push_back({index, edits});
        auto layer = *shown.layers[2].as<VraxTextboxLayer>();
        // This test only types text, so the edit is expected to carry a string and is dereferenced
        // without a check.
        layer.string = *edits.string;
        shown.layers[2] = layer;
        sidebar.setTemplate(shown);
    });
    sidebar.resize(300, 1400);
    sidebar.show();
    sidebar.activateWindow();
    // A widget has keyboard focus only while its window is active, so the hasFocus() checks mean
    // nothing until activation has completed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sidebar));
    TextboxEditFields* editor = sidebar.rowForIndex(2)->textboxEditor();
    editor->textField()->setFocus();
    ASSERT_TRUE(editor->textField()->hasFocus());
    editor->textField()->selectAll();
    QTest::keyClicks(editor->textField(), QStringLiteral("Hi"));
    // Two keys make two edits: H replaces the selected greeting and i is added to it. The second
    // one arrives after a reload has already taken place.
    ASSERT_EQ(calls.textboxes.size(), 2u);
    EXPECT_EQ(calls.textboxes[1].second.string, u"Hi"_qs);
    EXPECT_EQ(sidebar.rowForIndex(2)->textboxEditor(), editor); // the same editor, still expanded
    EXPECT_EQ(editor->textField()->toPlainText(), u"Hi"_qs);
    EXPECT_TRUE(editor->textField()->hasFocus());

    // Collapsing and opening again starts from the layer as reloaded.
    sidebar.rowForIndex(2)->tapSummary();
    // The first tap closes the row and the second opens it, so the editor is asked for again
    // instead of using the earlier pointer.
    sidebar.rowForIndex(2)->tapSummary();
    TextboxEditFields* fresh = sidebar.rowForIndex(2)->textboxEditor();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->textField()->toPlainText(), u"Hi"_qs);
}

// A host as the editor page is: each edit written into the file, then the file reloaded.
TEST(VraxLayerPickerSidebarTest, EditsWrittenByTheSerializerReadBack)
{
    QTemporaryDir dir;
    const QString path = templatetest::writeFile(dir.path(), QStringLiteral("card.xml"),
        "<layout size=\"{1800, 1200}\">\n"
        "    <layer type=\"textbox\" frame=\"{{10, 20}, {300, 40}}\" zindex=\"4\">\n"
        "        <string>Text</string>\n"
        "        <font size=\"48\">Helvetica</font>\n"
        "    </layer>\n"
        "    <layer type=\"stamp\" frame=\"{{10, 80}, {300, 40}}\" zindex=\"5\">\n"
        "        <key>filename</key>\n"
        "    </layer>\n"
        "</layout>\n");
    // Layer 0 is the textbox and layer 1 the stamp, in the order they have in the file; these
    // indexes are passed on to the serializer with the edits.
    auto loaded = VraxTemplate::load(path);
    ASSERT_TRUE(loaded);
    VraxLayerPickerSidebar sidebar(*loaded, 0, 300, {});
    std::vector<QString> failures;
    // A failed write is noted and checked once at the end, and the file is loaded again either
    // way. If loading fails, the sidebar keeps the template it had.
    const auto reload = [&](VraxTemplateSerializer::Result<void> written) {
        if (!written)
            failures.push_back(written.error().message());
        if (auto again = VraxTemplate::load(path))
            sidebar.setTemplate(*again);
    };
    sidebar.setOnUpdateTextbox([&](int i, const TextboxEdits& e) {
        // Textbox edits go in the sixth argument and stamp edits in the seventh, each paired with
        // its layer index; the other groups stay empty.
        reload(VraxTemplateSerializer::saveLayerEdits(path, path, {}, {}, {}, {{i, e}}));
    });
    sidebar.setOnUpdateStamp([&](int i, const StampEdits& e) {
        reload(VraxTemplateSerializer::saveLayerEdits(path, path, {}, {}, {}, {}, {{i, e}}));
    });
    sidebar.show();

    QPlainTextEdit* text = sidebar.rowForIndex(0)->textboxEditor()->textField();
    text->selectAll();
    // The backspace character U+0008 is not allowed in XML 1.0, while & and < need escaping. The
    // text read back is expected to lack the first and keep the other two.
    text->insertPlainText(QString::fromUtf16(u"Hi\u0008 & <you>"));
    uitest::named<QCheckBox>(
        uitest::named<DecorationEditFields>(sidebar.rowForIndex(0)->textboxEditor(), "decorations"), "borderToggle")
        ->click();
    sidebar.setSelectedIndex(1);
    // The stamp fields are looked up again for each step rather than held in a variable, since
    // each edit reloads the template in between.
    uitest::named<VraxStepper>(uitest::named<StampEditFields>(sidebar.rowForIndex(1), "stampFields"), "rotationStepper")
        ->stepUp();
    uitest::named<QLineEdit>(uitest::named<StampEditFields>(sidebar.rowForIndex(1), "stampFields"), "prefixField")
        ->insert(QStringLiteral("No. "));
    // QLineEdit emits textEdited only for typing by the user and not for insert(), so the signal
    // is sent by hand to make the field report its change.
    emit uitest::named<QLineEdit>(uitest::named<StampEditFields>(sidebar.rowForIndex(1), "stampFields"), "prefixField")
        ->textEdited(QStringLiteral("No. "));

    EXPECT_EQ(failures, std::vector<QString>{});
    const auto written = VraxTemplate::load(path);
    ASSERT_TRUE(written && written->layers.size() == 2);
    const auto& box = *written->layers[0].as<VraxTextboxLayer>();
    EXPECT_EQ(box.string, u"Hi & <you>"_qs);
    ASSERT_TRUE(box.border);
    // Switching the border on writes a complete set of attributes, although the test file has no
    // border for this layer.
    EXPECT_EQ(*box.border, (VraxBorderAttrs{true, false, VraxColor::opaqueBlack(), 2}));
    const auto& date = *written->layers[1].as<VraxStampLayer>();
    EXPECT_NEAR(date.rotation, 3.141592653589793 / 180, 1e-12); // one degree, stored in radians
    EXPECT_EQ(date.prefixString, u"No. "_qs);
    // The stamp stays selected through the reloads caused by its own edits.
    EXPECT_EQ(sidebar.selectedIndex(), 1);
}

TEST(VraxLayerPickerSidebarTest, Screenshots)
{
    // Pairs the index of the layer to open with the name used in the screenshot, so the three
    // kinds of detail are captured: text editor, stamp fields and a plain graphic.
    const std::pair<int, const char*> selections[] = {{2, "textbox"}, {3, "stamp"}, {0, "graphic"}};
    for (const auto& [index, name] : selections) {
        uitest::inLightAndDark(QStringLiteral("layer-sidebar-") + QLatin1String(name), [&](const QString& shot) {
            // The sidebar is built inside the lambda, so each shot starts from new widgets. A
            // failing ASSERT here leaves only the lambda, and the remaining shots are still
            // attempted.
            Calls calls;
            VraxLayerPickerSidebar sidebar(card(), index, 300, calls.callbacks());
            sidebar.resize(300, 1250);
            sidebar.show();
            // Waits until the window is exposed, so that the picture is not taken before the
            // window system has shown it.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
            EXPECT_TRUE(uitest::screenshot(sidebar, shot)) << shot.toStdString();
        });
    }
}

} // namespace
