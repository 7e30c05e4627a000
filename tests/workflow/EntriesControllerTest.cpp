// The customer entries as the operator edits them, over a table of
// sequences: each change is announced once it is made, and a session starts
// (or a deferred one is handed on) only when the entries allow.
#include "workflow/EntriesController.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

/// What a listener reads at an announcement.
struct Seen {
    // A case fills these fields by position, so their order matters: {"", {"A1"}} is an empty code
    // beside a list of one. A field left out is expected empty, not ignored.
    QString basecode = {};
    QStringList entryList = {};
    std::optional<QString> entryToDelete = {};
    QString sessionMUID = {};
    QString endSessionCode = {};
    // Compares all five fields, so a leftover identifier or pending removal fails a case that did
    // not name it.
    friend bool operator==(const Seen&, const Seen&) = default;
};

// Stands in for the surroundings of the entries: settings and termsLoading are what the controller
// is told, the counters and vectors record what it asks for. The callbacks hold this, so a Desk
// must stay where it was built.
struct Desk {
    EntrySettings settings;
    bool termsLoading = false;
    int starts = 0;
    int submitted = 0;
    int identifiers = 0;
    int refused = 0;
    std::vector<CaptureSheet> scanners;
    std::vector<Seen> seen;
    // Declared last, so the members its callbacks touch are built before it and destroyed after
    // it. The callbacks are matched by position; the empty one is not observed by these tests. The
    // settings and the loading flag are read at each call, which lets a step change them midway.
    // Identifiers count up before use, so the first one on a new desk is ID1.
    EntriesController entries{{[this] { return settings; }, [this] { return termsLoading; },
        [this] { return QStringLiteral("ID%1").arg(++identifiers); }, [this] { ++starts; },
        [this](CaptureSheet sheet) { scanners.push_back(sheet); }, [] {}, [this] { ++submitted; },
        [this] { ++refused; }}};

    Desk()
    {
        // The values are copied inside the handler, so an announcement sent before its change was
        // made would be recorded with the old values.
        QObject::connect(&entries, &EntriesController::entriesChanged, [this] {
            const CustomerEntries& v = entries.values();
            // Must follow the field order of Seen; most fields are strings, so two swapped ones
            // would still compile.
            seen.push_back({v.basecode, v.entryList, v.entryToDelete, v.sessionMUID, v.endSessionCode});
        });
    }
};

using Step = std::function<void(Desk&)>;

// The step keeps only the pointer and converts the text when it runs. Pass string literals, which
// outlive the step; the buffer of a temporary would be gone by then.
Step typed(const char* text)
{
    return [text](Desk& d) { d.entries.setBasecode(QString::fromUtf8(text)); };
}
Step endCode(const char* text)
{
    return [text](Desk& d) { d.entries.setEndSessionCode(QString::fromUtf8(text)); };
}
Step scanned(const char* text)
{
    return [text](Desk& d) { d.entries.scannedCode(QString::fromUtf8(text)); };
}
Step removing(const char* entry)
{
    return [entry](Desk& d) { d.entries.requestEntryRemoval(QString::fromUtf8(entry)); };
}
/// A step that is one operation of the entries.
Step call(void (EntriesController::*operation)())
{
    return [operation](Desk& d) { (d.entries.*operation)(); };
}
// These steps hold no desk, only the operation to call, so all cases can share them.
const Step added = call(&EntriesController::addToEntryList);
const Step submit = call(&EntriesController::submitBasecode);
const Step confirm = call(&EntriesController::confirmEntryRemoval);
const Step cancel = call(&EntriesController::cancelEntryRemoval);
const Step begin = call(&EntriesController::beginSession);
const Step deferred = call(&EntriesController::beginDeferred);
const Step askEnd = call(&EntriesController::askEndSessionCode);
const Step submitEnd = call(&EntriesController::submitEndSessionCode);
const Step cleared = call(&EntriesController::clear);

// Works as a step by its signature alone. It announces nothing, so typed, loading, submit counts
// two announcements: one for the typing, one for the submission.
void loading(Desk& d)
{
    d.termsLoading = true;
}

// Filled by position. The counts after announcements default to zero, so a case that leaves them
// out still asserts that nothing started, was submitted or was refused.
struct Case {
    const char* name;
    EntrySettings settings;
    std::vector<Step> steps;
    /// What the last announcement showed: the entries as they stand after the steps.
    Seen last;
    // Has no default of its own because the exact number matters: typing AB12 twice must give 1,
    // as the second time changes nothing.
    int announcements;
    int starts = 0;
    int submitted = 0;
    /// Login codes refused where a customer's code goes.
    int refused = 0;
};

// With several entries allowed, adding moves the field's text into the list and empties the field,
// which is why such cases expect "" as the code.
EntrySettings list()
{
    EntrySettings s;
    s.multipleEntries = true;
    return s;
}

// Under this type a session begins with an identifier even for a single entry, and an end code
// such as "nobody" is not submitted.
EntrySettings email()
{
    EntrySettings s;
    s.entryType = QStringLiteral("email");
    return s;
}

// Here a scan sets the code and starts the session in one go: one announcement and one start,
// without a submit step.
EntrySettings scanOnly()
{
    EntrySettings s;
    s.scanOnly = true;
    return s;
}

// Example: typing A1, adding it, typing B2 and submitting gives four announcements. The submission
// puts B2 on the list and A1 in the field under a single announcement, then starts once. A
// submission is announced even if it starts nothing, whereas submitting an end code adds no
// announcement.
TEST(EntriesController, EachChangeIsAnnouncedOnceMade)
{
    const std::vector<Case> cases = {
        {"a typed code", {}, {typed("AB12")}, {"AB12"}, 1},
        {"the same text again is no change", {}, {typed("AB12"), typed("AB12")}, {"AB12"}, 1},
        {"a code added to the list", list(), {typed("AB12"), added}, {"", {"AB12"}}, 2},
        {"a submitted code starts the session", {}, {typed("AB12"), submit}, {"AB12"}, 2, 1},
        {"nothing typed starts nothing", {}, {submit}, {}, 1, 0},
        {"a submission while the terms load waits", {}, {typed("AB12"), loading, submit}, {"AB12"}, 2, 0},
        {"a list submitted starts with its first code", list(), {typed("A1"), added, typed("B2"), submit},
            {"A1", {"A1", "B2"}}, 4, 1},
        {"a scan of an address starts with its last segment", scanOnly(), {scanned("https://x.example/p/CUST9")},
            {"CUST9"}, 1, 1},
        {"a removal asked", list(), {typed("A1"), added, typed("B2"), added, removing("A1")}, {"", {"A1", "B2"}, "A1"},
            5},
        {"a removal confirmed", list(), {typed("A1"), added, typed("B2"), added, removing("A1"), confirm}, {"", {"B2"}},
            6},
        {"a removal cancelled", list(), {typed("A1"), added, removing("A1"), cancel}, {"", {"A1"}}, 4},
        {"a session begins with the code trimmed and no identifier", {}, {typed(" AB12\t"), begin}, {"AB12"}, 2},
        {"an e-mail session begins under a fresh identifier", email(), {typed("a@b.example"), begin},
            {"a@b.example", {}, {}, "ID1"}, 2},
        {"several codes begin under a fresh identifier", list(), {typed("A1"), added, typed("B2"), added, begin},
            {"", {"A1", "B2"}, {}, "ID1"}, 5},
        {"a deferred session runs under its identifier", {}, {deferred}, {"ID1", {}, {}, "ID1"}, 1},
        {"the end's field is asked afresh", {}, {endCode("X1"), askEnd}, {}, 2},
        {"an end code without a usable entry is not submitted", {}, {endCode(" \t"), submitEnd},
            {{}, {}, {}, {}, " \t"}, 1, 0, 0},
        {"an end code is submitted", {}, {endCode("AB 12"), submitEnd}, {{}, {}, {}, {}, "AB 12"}, 1, 0, 1},
        {"an end address must be one", email(), {endCode("nobody"), submitEnd}, {{}, {}, {}, {}, "nobody"}, 1, 0, 0},
        {"cleared", list(), {typed("A1"), added, endCode("X"), cleared}, {}, 4},
        // The customers' scanner takes no login code, in any of the forms the login reads.
        {"a scanned login code starts nothing", scanOnly(), {scanned("QUASKEN:demo,DEMO1234")}, {}, 0, 0, 0, 1},
        {"a scanned login code leaves the field", {}, {typed("AB12"), scanned("quasken: demo ,DEMO1234")}, {"AB12"}, 1,
            0, 0, 1},
        {"a scanned login code after a control character", scanOnly(), {scanned("\x02QUASKEN:demo,DEMO1234\r")}, {}, 0,
            0, 0, 1},
        {"an address ending in a login code", scanOnly(), {scanned("https://x.example/p/QUASKEN:demo,DEMO1234")}, {}, 0,
            0, 0, 1},
        {"a login code typed by a keyboard scanner", {}, {typed("QUASKEN:demo,DEMO1234"), submit}, {""}, 2, 0, 0, 1},
        {"a login code added to the list", list(), {typed(" Quasken:a,b"), added}, {""}, 2, 0, 0, 1},
        {"a code that only contains the word is a code", scanOnly(), {scanned("MYQUASKEN:1")}, {"MYQUASKEN:1"}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desk for each case, so counts and identifiers start over and the order of the
        // cases does not matter.
        Desk desk;
        desk.settings = c.settings;
        for (const Step& step : c.steps)
            step(desk);
        // A wrong count ends the whole test here, so later cases do not run; the expectations
        // below let the loop carry on. Knowing the count is right also makes the last announcement
        // worth comparing.
        ASSERT_EQ(int(desk.seen.size()), c.announcements);
        // Cases such as a refused scan expect no announcement at all, and back() on an empty
        // vector is undefined. Their last value is then not compared.
        if (!desk.seen.empty()) {
            EXPECT_EQ(desk.seen.back(), c.last);
        }
        EXPECT_EQ(desk.starts, c.starts);
        EXPECT_EQ(desk.submitted, c.submitted);
        EXPECT_EQ(desk.refused, c.refused);
    }
}

TEST(EntriesController, ScannersAreAskedForByTheirSheets)
{
    Desk desk;
    desk.entries.openBasecodeScanner();
    desk.entries.openLoginScanner();
    // Compares the order as well as the sheets, so mixing up the two scanners fails.
    EXPECT_EQ(desk.scanners, (std::vector{CaptureSheet::basecodeScanner, CaptureSheet::loginScanner}));
    // Asking for a scanner alone changes no entry, so nothing may be announced.
    EXPECT_TRUE(desk.seen.empty());
}

} // namespace
