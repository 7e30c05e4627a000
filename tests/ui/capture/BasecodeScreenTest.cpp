// The base-code step under the offscreen platform, fed from the customer
// entries as its owner feeds it.
#include "ui/capture/BasecodeScreen.h"
#include "session/CustomerEntries.h"
#include "support/FindWidgets.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/common/ThemedButton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Pending events run before each grab, so queued layout and paint work reaches the picture. A
// failed screenshot is a non-fatal failure: the other theme and the rest of the test still run.
void shoot(QWidget& widget, const QString& name)
{
    uitest::inLightAndDark(name, [&](const QString& shot) {
        QApplication::processEvents();
        EXPECT_TRUE(uitest::screenshot(widget, shot));
    });
}

/// The screen wired to customer entries the way the workflow wires it: each
/// report changes the entries, and the screen then shows them again.
struct EntriesHarness {
    // The signals are connected first, then the entries are shown, and only then the window. A
    // child of a hidden window counts as invisible, so every isVisible() check in the tests relies
    // on the screen.show() at the end.
    explicit EntriesHarness(EntrySettings settings, bool cameraAvailable = true)
        : settings(std::move(settings))
        , cameraAvailable(cameraAvailable)
    {
        screen.resize(600, 640);
        // The text is stored just as the signal carries it, with no cleaning here, so checks on
        // entries.basecode also check what the screen reports. Everything runs within the key
        // press: once a key click returns, both field and entries are up to date.
        QObject::connect(&screen, &BasecodeScreen::basecodeEdited, [this](const QString& text) {
            entries.basecode = text;
            show();
        });
        QObject::connect(&screen, &BasecodeScreen::addRequested, [this] {
            entries.addToEntryList();
            show();
        });
        // Only a submission that may start is counted; a refused one leaves starts as it was. The
        // state is shown again either way, since submitting can change the entries: with a list,
        // basecode is filled from it.
        QObject::connect(&screen, &BasecodeScreen::submitRequested, [this] {
            if (entries.submitBasecode(loading) == CustomerEntries::Submission::start)
                ++starts;
            show();
        });
        // A scan request is only counted. No scanner runs here, so a test that needs a result
        // hands it to entries.scanned() itself and then calls show().
        QObject::connect(&screen, &BasecodeScreen::scanRequested, [this] { ++scans; });
        // Asking for removal only marks the entry. The list stays whole until removalConfirmed; it
        // is the marked entry in the next state that brings up the alert.
        QObject::connect(&screen, &BasecodeScreen::removalRequested, [this](const QString& entry) {
            entries.entryToDelete = entry;
            show();
        });
        QObject::connect(&screen, &BasecodeScreen::removalConfirmed, [this] {
            entries.confirmRemoval();
            show();
        });
        QObject::connect(&screen, &BasecodeScreen::removalCancelled, [this] {
            entries.cancelRemoval();
            show();
        });
        show();
        screen.show();
    }

    // The state is filled by position, so the values must stand in the order in which the screen's
    // state declares them; two swapped flags would still compile. Signals from the screen lead
    // here by themselves, but a test that changes entries, loading or event directly must call
    // this before it checks the screen.
    void show()
    {
        screen.setState({entries.isEmailEntry(), settings.multipleEntries, entries.scanOnlyActive(), cameraAvailable,
            entries.basecode, entries.entryList, entries.entryIsEmpty(), entries.entryToDelete, loading, event,
            entries.entryProblem()});
    }

    EntrySettings settings;
    bool cameraAvailable;
    // The settings are read through the harness at each call, so a later change to them would be
    // seen. The callback holds this, as do the signal handlers, so a harness must not be copied or
    // moved.
    CustomerEntries entries{[this] { return settings; }};
    bool loading = false;
    QString event = QStringLiteral("Summer Fair");
    int starts = 0;
    int scans = 0;
    // Declared last and so destroyed first: the handlers connected to it use the entries and
    // counters above, which must outlive it.
    BasecodeScreen screen;
};

EntrySettings basecodeSingle()
{
    return {};
}

EntrySettings emailMultiple()
{
    EntrySettings s;
    s.entryType = QStringLiteral("email");
    s.multipleEntries = true;
    return s;
}

EntrySettings scanOnly(bool multiple)
{
    EntrySettings s;
    s.scanOnly = true;
    s.multipleEntries = multiple;
    return s;
}

void type(QLineEdit* field, const QString& text)
{
    field->setFocus();
    QTest::keyClicks(field, text);
}

// The field takes the scanner's keys a moment after the screen shows, but a Tab the operator
// pressed meanwhile is not undone.
TEST(BasecodeScreenTest, TheFieldTakesTheFocusOnceShownUnlessTheOperatorMovedIt)
{
    for (const bool tabbed : {false, true}) {
        EntriesHarness h(basecodeSingle());
        h.screen.activateWindow();
        // Without an active window QApplication::focusWidget() is null, and the comparison at the
        // end would say nothing about the field.
        QApplication::setActiveWindow(&h.screen);
        QWidget* chosen = h.screen.entryField();
        if (tabbed) {
            h.screen.entryField()->setFocus();
            QTest::keyClick(h.screen.entryField(), Qt::Key_Tab);
            chosen = QApplication::focusWidget();
            // These checks make sure that the Tab really moved the focus, and to another widget of
            // this screen. Otherwise the second pass would only repeat the first.
            ASSERT_NE(chosen, nullptr);
            ASSERT_NE(chosen, h.screen.entryField());
            ASSERT_TRUE(h.screen.isAncestorOf(chosen));
        }
        // A timer set after the screen's own, of a longer time: the screen's has fired by then.
        bool settled = false;
        // The screen is the timer's context, so if the wait gives up and the test returns, the
        // pending callback goes with the screen and never writes to the dead local.
        QTimer::singleShot(400, &h.screen, [&] { settled = true; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return settled; }));
        EXPECT_EQ(QApplication::focusWidget(), chosen) << (tabbed ? "after a Tab" : "untouched");
    }
}

// Return goes on from the entry: in multiple mode a typed entry joins the list (an address not
// whole yet stays where it is, and the screen says why it cannot go on) and, with the field
// empty, the session starts; in single mode it is "Continue", greyed with the reason while the
// address is not whole.
TEST(BasecodeScreenTest, ReturnJoinsTheEntryOrGoesOnAndAnUnusableAddressSaysWhy)
{
    EntriesHarness h(emailMultiple());
    BasecodeScreen& s = h.screen;
    auto* problem = uitest::named<QLabel>(s, "entryProblem");
    EXPECT_FALSE(problem->isVisible());
    type(s.entryField(), QStringLiteral("ann@example"));
    ASSERT_TRUE(problem->isVisible());
    EXPECT_TRUE(problem->text().contains(QStringLiteral("name@example.com"))) << problem->text().toStdString();
    EXPECT_EQ(s.entryField()->accessibleDescription(), problem->text());
    shoot(s, QStringLiteral("basecode-email-not-whole"));
    // Return on a refused address changes nothing: no entry, no start, and the text stays so that
    // it can be completed below.
    QTest::keyClick(s.entryField(), Qt::Key_Return);
    EXPECT_TRUE(h.entries.entryList.isEmpty());
    EXPECT_EQ(h.starts, 0);
    EXPECT_EQ(s.entryField()->text(), QStringLiteral("ann@example"));

    type(s.entryField(), QStringLiteral(".com"));
    EXPECT_FALSE(problem->isVisible());
    QTest::keyClick(s.entryField(), Qt::Key_Return);
    EXPECT_EQ(h.entries.entryList, QStringList{QStringLiteral("ann@example.com")});
    EXPECT_TRUE(s.entryField()->text().isEmpty());
    EXPECT_EQ(h.starts, 0);
    QTest::keyClick(s.entryField(), Qt::Key_Return); // nothing typed: Start Session
    EXPECT_EQ(h.starts, 1);

    // The same e-mail settings without the list: Return now has to submit the typed address
    // itself.
    EntrySettings single = emailMultiple();
    single.multipleEntries = false;
    EntriesHarness one(single);
    type(one.screen.entryField(), QStringLiteral("bob"));
    EXPECT_FALSE(uitest::named<ThemedButton>(one.screen, "mainButton")->isEnabled());
    EXPECT_TRUE(uitest::named<QLabel>(one.screen, "entryProblem")->isVisible());
    // Return must not get round the disabled button: "bob" is no whole address, so starts stays at
    // 0.
    QTest::keyClick(one.screen.entryField(), Qt::Key_Return);
    EXPECT_EQ(one.starts, 0);
    type(one.screen.entryField(), QStringLiteral("@example.com"));
    EXPECT_FALSE(uitest::named<QLabel>(one.screen, "entryProblem")->isVisible());
    QTest::keyClick(one.screen.entryField(), Qt::Key_Return);
    EXPECT_EQ(one.starts, 1);
}

TEST(BasecodeScreenTest, SingleBaseCodeModeWithACamera)
{
    EntriesHarness h(basecodeSingle());
    BasecodeScreen& s = h.screen;
    EXPECT_EQ(uitest::named<QLabel>(s, "titleLabel")->text(), QStringLiteral("Scan Code(s)"));
    EXPECT_FALSE(uitest::named<QLabel>(s, "titleIcon")->isVisible());
    EXPECT_EQ(
        uitest::named<QLabel>(s, "hint")->text(), QStringLiteral("This code will be assigned to captured photos."));
    EXPECT_EQ(uitest::named<QLabel>(s, "fieldLabel")->text(), QStringLiteral("Base Code"));
    EXPECT_EQ(s.entryField()->placeholderText(), QStringLiteral("Enter base code"));
    EXPECT_TRUE(uitest::named<QToolButton>(s, "scanButton")->isVisible());
    EXPECT_FALSE(uitest::named<QToolButton>(s, "addButton")->isVisible());
    EXPECT_EQ(uitest::named<ThemedButton>(s, "mainButton")->text(), QStringLiteral("Continue"));
    EXPECT_EQ(uitest::named<QLabel>(s, "locationLine")->text(), QStringLiteral("[Location: Summer Fair]"));
    EXPECT_FALSE(uitest::named<ThemedButton>(s, "mainButton")->isEnabled());
    shoot(s, QStringLiteral("basecode-single-empty"));

    // Blanks never enter a code, typed or pasted.
    type(s.entryField(), QStringLiteral("AB 12\tCD"));
    // Eight characters are sent and six remain, as the space and the tab are dropped. The entries
    // are checked as well, so a blank that was merely hidden in the field would be found.
    EXPECT_EQ(s.entryField()->text(), QStringLiteral("AB12CD"));
    EXPECT_EQ(h.entries.basecode, QStringLiteral("AB12CD"));
    EXPECT_TRUE(uitest::named<ThemedButton>(s, "mainButton")->isEnabled());
    shoot(s, QStringLiteral("basecode-single-typed"));

    // Return submits in single mode.
    QTest::keyClick(s.entryField(), Qt::Key_Return);
    EXPECT_EQ(h.starts, 1);
}

TEST(BasecodeScreenTest, MultipleEmailModeCollectsAndRemovesEntries)
{
    EntriesHarness h(emailMultiple());
    BasecodeScreen& s = h.screen;
    EXPECT_EQ(uitest::named<QLabel>(s, "titleLabel")->text(), QStringLiteral("Enter Email"));
    EXPECT_TRUE(uitest::named<QLabel>(s, "titleIcon")->isVisible());
    EXPECT_FALSE(uitest::named<QLabel>(s, "hint")->isVisible());
    EXPECT_FALSE(uitest::named<QLabel>(s, "fieldLabel")->isVisible());
    EXPECT_EQ(s.entryField()->placeholderText(), QStringLiteral("Enter email address"));
    EXPECT_FALSE(uitest::named<QToolButton>(s, "scanButton")->isVisible()); // e-mail entry never scans
    EXPECT_TRUE(uitest::named<QToolButton>(s, "addButton")->isVisible());
    EXPECT_EQ(uitest::named<ThemedButton>(s, "mainButton")->text(), QStringLiteral("Start Session"));
    EXPECT_FALSE(uitest::named<QWidget>(s, "entriesBlock")->isVisible());

    // The field is sanitised as typed; the add button waits for a valid address.
    type(s.entryField(), QStringLiteral("Ann@Example"));
    EXPECT_EQ(s.entryField()->text(), QStringLiteral("ann@example"));
    EXPECT_FALSE(uitest::named<QToolButton>(s, "addButton")->isEnabled());
    type(s.entryField(), QStringLiteral(".COM"));
    ASSERT_TRUE(uitest::named<QToolButton>(s, "addButton")->isEnabled());
    // In multiple mode the main button goes by the list, not by the field: a whole address is
    // typed here, yet nothing has been added.
    EXPECT_FALSE(uitest::named<ThemedButton>(s, "mainButton")->isEnabled()); // the list is still empty
    uitest::named<QToolButton>(s, "addButton")->click();
    type(s.entryField(), QStringLiteral("bob@example.org"));
    QTest::keyClick(s.entryField(), Qt::Key_Return); // Return adds in multiple mode
    EXPECT_EQ(h.entries.entryList, QStringList({"ann@example.com", "bob@example.org"}));
    EXPECT_TRUE(s.entryField()->text().isEmpty());
    EXPECT_TRUE(uitest::named<QWidget>(s, "entriesBlock")->isVisible());
    EXPECT_EQ(uitest::named<QLabel>(s, "entriesHeading")->text(), QStringLiteral("Entries (2)"));
    EXPECT_TRUE(uitest::named<ThemedButton>(s, "mainButton")->isEnabled());
    EXPECT_EQ(h.starts, 0);
    shoot(s, QStringLiteral("basecode-multiple-email"));

    // Trash, then Cancel: nothing removed; trash, then Remove: gone.
    for (const QString& entry : h.entries.entryList) // one trash each, read by its entry
        ASSERT_NE(uitest::button(s, QStringLiteral("Remove ") + entry), nullptr);
    uitest::button(s, QStringLiteral("Remove ann@example.com"))->click();
    // The click returns with the alert open, so the test can inspect and answer it in plain
    // sequence.
    ASSERT_NE(s.removalAlert(), nullptr);
    EXPECT_EQ(s.removalAlert()->informativeText(), QStringLiteral("Remove \"ann@example.com\" from the list?"));
    shoot(s, QStringLiteral("basecode-remove-entry"));
    // Rejecting the alert must arrive as removalCancelled, which clears the marked entry. Had the
    // mark stayed, the state would go on asking for the removal.
    s.removalAlert()->reject();
    EXPECT_FALSE(h.entries.entryToDelete);
    EXPECT_EQ(h.entries.entryList.size(), 2);
    uitest::button(s, QStringLiteral("Remove ann@example.com"))->click();
    ASSERT_NE(s.removalAlert(), nullptr);
    for (QAbstractButton* button : s.removalAlert()->buttons())
        if (button->text() == QStringLiteral("Remove"))
            button->click();
    EXPECT_EQ(h.entries.entryList, QStringList({"bob@example.org"}));
    EXPECT_EQ(uitest::named<QLabel>(s, "entriesHeading")->text(), QStringLiteral("Entries (1)"));

    uitest::named<ThemedButton>(s, "mainButton")->click();
    EXPECT_EQ(h.starts, 1);
    // Submitting a list with one entry leaves that entry as the base code, although the field was
    // empty.
    EXPECT_EQ(h.entries.basecode, QStringLiteral("bob@example.org"));
}

TEST(BasecodeScreenTest, ScanOnlyModesShowTheScanButtonOrNothing)
{
    {
        EntriesHarness h(scanOnly(false));
        EXPECT_EQ(uitest::named<QLabel>(h.screen, "titleLabel")->text(), QStringLiteral("Scan Code"));
        EXPECT_FALSE(h.screen.entryField()->isVisible());
        EXPECT_TRUE(uitest::named<ThemedButton>(h.screen, "scanOnlyButton")->isVisible());
        EXPECT_FALSE(uitest::named<QWidget>(h.screen, "scannedBlock")->isVisible());
        shoot(h.screen, QStringLiteral("basecode-scan-only"));
    }
    {
        EntriesHarness h(scanOnly(true));
        EXPECT_EQ(uitest::named<QLabel>(h.screen, "titleLabel")->text(), QStringLiteral("Scan Code(s)"));
        EXPECT_TRUE(uitest::named<ThemedButton>(h.screen, "scanOnlyButton")->isVisible());
    }
    {
        // Scan-only without a camera leaves no way to enter a code: the field stays hidden and
        // neither scan button appears.
        EntriesHarness h(scanOnly(false), /*cameraAvailable=*/false);
        EXPECT_FALSE(h.screen.entryField()->isVisible());
        EXPECT_FALSE(uitest::named<ThemedButton>(h.screen, "scanOnlyButton")->isVisible());
        EXPECT_FALSE(uitest::named<QToolButton>(h.screen, "scanButton")->isVisible());
    }
}

TEST(BasecodeScreenTest, LoadingTermsDisablesTheMainButtonAndCoversTheScreen)
{
    EntriesHarness h(basecodeSingle());
    // The code is set behind the screen's back. The button is then checked as enabled first, so
    // that its later disabling can only come from loading.
    h.entries.basecode = QStringLiteral("AB12");
    h.show();
    EXPECT_TRUE(uitest::named<ThemedButton>(h.screen, "mainButton")->isEnabled());
    EXPECT_FALSE(uitest::named<QWidget>(h.screen, "busyOverlay")->isVisible());
    h.loading = true;
    h.show();
    EXPECT_FALSE(uitest::named<ThemedButton>(h.screen, "mainButton")->isEnabled());
    EXPECT_TRUE(uitest::named<QWidget>(h.screen, "busyOverlay")->isVisible());
    // The overlay's geometry is in its parent's coordinates, so being equal to rect() means it
    // covers the screen from corner to corner.
    EXPECT_EQ(uitest::named<QWidget>(h.screen, "busyOverlay")->geometry(), h.screen.rect());
    shoot(h.screen, QStringLiteral("basecode-loading-terms"));
}

TEST(BasecodeScreenTest, NoEventMeansNoLocationLine)
{
    EntriesHarness h(basecodeSingle());
    // The harness has already shown "Summer Fair" once, so this also checks that a visible line
    // goes away again.
    h.event.clear();
    h.show();
    EXPECT_FALSE(uitest::named<QLabel>(h.screen, "locationLine")->isVisible());
}

TEST(BasecodeScreenTest, BothScanButtonsAskForTheScannerAndAScanShowsUnderScanned)
{
    EntriesHarness single(basecodeSingle());
    uitest::named<QToolButton>(single.screen, "scanButton")->click();
    EXPECT_EQ(single.scans, 1);

    EntriesHarness h(scanOnly(false));
    uitest::named<ThemedButton>(h.screen, "scanOnlyButton")->click();
    EXPECT_EQ(h.scans, 1);
    // What the scanner read, as the entries take it: the code of the address.
    EXPECT_EQ(h.entries.scanned(QStringLiteral("https://codes.test/p/AB12CD34?x=1"), false),
        CustomerEntries::Submission::start);
    // The scan reached the entries without a signal from the screen, so the state is shown by
    // hand. Of the address only the last path part is kept, "AB12CD34", without the query "?x=1".
    h.show();
    EXPECT_TRUE(uitest::named<QWidget>(h.screen, "scannedBlock")->isVisible());
    EXPECT_EQ(uitest::named<QLabel>(h.screen, "scannedCode")->text(), QStringLiteral("AB12CD34"));
    shoot(h.screen, QStringLiteral("basecode-scanned"));

    // Never in multiple mode.
    EntriesHarness multiple(scanOnly(true));
    // A code is present, as in the single case above, so only the multiple setting can keep the
    // block hidden.
    multiple.entries.basecode = QStringLiteral("AB12");
    multiple.show();
    EXPECT_FALSE(uitest::named<QWidget>(multiple.screen, "scannedBlock")->isVisible());
}

TEST(BasecodeScreenTest, BannersStandAboveTheButtons)
{
    EntriesHarness h(basecodeSingle());
    auto* banner = new QLabel(QStringLiteral("banner"));
    // The label is made without a parent and the screen adopts it, so it is destroyed with the
    // screen. The null shows that a banner may be absent.
    h.screen.setBanners({banner, nullptr});
    QApplication::processEvents();
    EXPECT_EQ(banner->parentWidget(), &h.screen);
    // Both points are mapped to the screen, the banner's lower edge and the button's top. A banner
    // at 500 with height 20 gives 520, so the button has to start at 521 or below: touching is not
    // enough.
    EXPECT_LT(banner->mapTo(&h.screen, QPoint(0, banner->height())).y(),
        uitest::named<ThemedButton>(h.screen, "mainButton")->mapTo(&h.screen, QPoint()).y());
}

} // namespace
