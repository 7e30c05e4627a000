// Customer entries: typed and scanned codes and e-mail addresses, the list,
// and what the session's photos carry.
#include "session/CustomerEntries.h"

#include <gtest/gtest.h>

namespace {

// Puts one CustomerEntries object at a time through scanned text, typed fields, list edits and
// submission, then checks its public fields and the strings it derives for the screen and the
// photos. Entries ties that object to the settings it reads. The lambda returns a copy of the
// current settings when called, so a test may change a setting between two calls and the next call
// follows it. The lambda holds the address of its own Entries, so an instance must stay where it
// was made: a copy would still read the first one's settings.
struct Entries {
    EntrySettings settings;
    CustomerEntries entries{[this] { return settings; }};
};

TEST(CustomerEntries, CodeFromAScannedText)
{
    // Web addresses, in either case of the scheme, shrink to their last path segment without
    // query, fragment or closing slash. One without a path gives an empty code, while plain codes
    // and other schemes pass unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"https://example.com/c/AB12CD34", "AB12CD34"},
        {"HTTPS://example.com/c/AB12CD34/?x=1#top", "AB12CD34"},
        {"http://example.com", ""},
        {"AB12CD34", "AB12CD34"},
        {"myapp://login/AB12CD34", "myapp://login/AB12CD34"},
    };
    for (const auto& [scanned, code] : cases)
        EXPECT_EQ(extractingCodeFromURL(QString::fromUtf8(scanned)), QString::fromUtf8(code)) << scanned;
}

TEST(CustomerEntries, ScannedTextLosesControlCharactersAndIsBounded)
{
    // The literals are split because a hex escape swallows the hex digits after it: unsplit, \x01
    // followed by 12 would be the single character U+0112. The sample covers low controls, DEL and
    // U+0085 from the upper control range.
    EXPECT_EQ(cleanedScannedText(QStringLiteral("AB\x01"
                                                "12\r\nCD\x7f"
                                                "34\u0085")),
        QStringLiteral("AB12CD34"));
    EXPECT_EQ(cleanedScannedText(QString(10000, u'A')).size(), kMaxScannedLength);
    // A character outside the basic plane is kept whole at the bound.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // One place is left after the letters, but the emoji needs two UTF-16 units. Cutting there
    // would leave half a surrogate pair, so the first emoji stays whole, giving kMaxScannedLength
    // - 1 + 2, and the second is dropped.
    const QString bounded = cleanedScannedText(QString(kMaxScannedLength - 1, u'A') + emoji + emoji);
    EXPECT_TRUE(bounded.endsWith(emoji));
    EXPECT_EQ(bounded.size(), kMaxScannedLength + 1);

    Entries e;
    // In scan-only mode with one customer the scan itself submits the code, hence start without
    // any call to submitBasecode.
    e.settings.scanOnly = true;
    EXPECT_EQ(e.entries.scanned(QStringLiteral("https://x.io/AB\x1b"
                                               "12"),
                  false),
        CustomerEntries::Submission::start);
    EXPECT_EQ(e.entries.basecode, QStringLiteral("AB12"));
}

// A scan goes through the entry field's filter in every mode: a code loses its
// white space, an address is cleaned, as when typed.
TEST(CustomerEntries, AScannedEntryIsFilteredAsATypedOne)
{
    struct Case {
        const char* name;
        QString entryType;
        bool scanOnly;
        bool multiple;
        QString scanned;
        QString field; // the entry field afterwards
        QStringList list;
        CustomerEntries::Submission submission;
    };
    // Only the scan-only case without a list answers start. In list mode the code moves to
    // entryList and the field is emptied, so the session waits for more. Codes lose inner blanks
    // too, whereas the address is trimmed and put in lower case.
    const Case cases[] = {
        {"code in the field", QStringLiteral("basecode"), false, false, QStringLiteral("AB 12\tCD"),
            QStringLiteral("AB12CD"), {}, CustomerEntries::Submission::ignored},
        {"scan-only, one code", QStringLiteral("basecode"), true, false, QStringLiteral(" AB 12 CD\n"),
            QStringLiteral("AB12CD"), {}, CustomerEntries::Submission::start},
        {"scan-only, a list", QStringLiteral("basecode"), true, true, QStringLiteral("AB 12 CD"), QString(),
            {QStringLiteral("AB12CD")}, CustomerEntries::Submission::ignored},
        {"an address", QStringLiteral("email"), false, false, QStringLiteral(" Ann@Example.COM "),
            QStringLiteral("ann@example.com"), {}, CustomerEntries::Submission::ignored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entries e;
        e.settings.entryType = c.entryType;
        e.settings.scanOnly = c.scanOnly;
        e.settings.multipleEntries = c.multiple;
        EXPECT_EQ(e.entries.scanned(c.scanned, false), c.submission);
        EXPECT_EQ(e.entries.basecode, c.field);
        EXPECT_EQ(e.entries.entryList, c.list);
    }
}

// One customer at a time: Return starts the session with a code in the field,
// and never while the field is empty or the terms page still loads.
TEST(CustomerEntries, OneEntryStartsOnlyWithACodeAndTheTermsLoaded)
{
    struct Case {
        const char* name;
        QString field;
        bool termsLoading;
        CustomerEntries::Submission submission;
    };
    const Case cases[] = {
        {"a code", QStringLiteral("AB12"), false, CustomerEntries::Submission::start},
        {"an empty field", QString(), false, CustomerEntries::Submission::ignored},
        {"blanks only", QStringLiteral("  \t"), false, CustomerEntries::Submission::ignored},
        {"a code while the terms load", QStringLiteral("AB12"), true, CustomerEntries::Submission::ignored},
        {"an empty field while the terms load", QString(), true, CustomerEntries::Submission::ignored},
    };
    for (const Case& c : cases) {
        Entries e;
        // Setting the field directly goes around the scan filter, so submitBasecode itself has to
        // see that blanks are no code.
        e.entries.basecode = c.field;
        EXPECT_EQ(e.entries.submitBasecode(c.termsLoading), c.submission) << c.name;
    }
}

TEST(CustomerEntries, ListOfEmailsIsCleanedAndKeptUnique)
{
    Entries e;
    e.settings.entryType = QStringLiteral("email");
    e.settings.multipleEntries = true;
    e.settings.scanOnly = true; // never applies to e-mail entry
    EXPECT_FALSE(e.entries.scanOnlyActive());
    e.entries.basecode = QStringLiteral(" Ann@Example.COM ");
    e.entries.addToEntryList();
    // Duplicates are found on the cleaned form: the first address was stored trimmed and in lower
    // case, so this one equals it.
    e.entries.basecode = QStringLiteral("ann@example.com");
    e.entries.addToEntryList();
    EXPECT_EQ(e.entries.entryList, QStringList{QStringLiteral("ann@example.com")});
    EXPECT_EQ(e.entries.basecode, QString()) << "a duplicate still clears the field";
    // An incomplete address is neither listed nor cleared, so it can be corrected in place.
    e.entries.basecode = QStringLiteral("bob@");
    e.entries.addToEntryList();
    EXPECT_EQ(e.entries.basecode, QStringLiteral("bob@"));
    EXPECT_EQ(e.entries.entryList.size(), 1);

    e.entries.basecode = QStringLiteral("cy@example.org");
    e.entries.sessionMUID = QStringLiteral("MUID1");
    // Submitting first takes the typed address into the list and then puts the first entry, not
    // the last typed, into basecode. In an e-mail session the photos carry sessionMUID as their
    // code, and the addresses go out joined by a bare comma.
    EXPECT_EQ(e.entries.submitBasecode(false), CustomerEntries::Submission::start);
    EXPECT_EQ(e.entries.basecode, QStringLiteral("ann@example.com"));
    EXPECT_EQ(e.entries.photoCode(), QStringLiteral("MUID1"));
    EXPECT_EQ(e.entries.photoEmail(), QStringLiteral("ann@example.com,cy@example.org"));
}

// The capture screen's heading names what the session holds, and a typed address that cannot
// go on yet says why.
TEST(CustomerEntries, TheHeadingAndTheProblemFollowTheEntryType)
{
    struct Case {
        const char* entryType;
        bool multiple;
        QStringList list;
        const char* typed;
        const char* label;
        bool problem;
    };
    // The plural follows the number of entries held, not the list mode: one listed address is
    // EMAIL, two are EMAILS. The same unfinished address is a problem for e-mail entry but not for
    // code entry, and a blank field counts as not yet typed.
    const Case cases[] = {
        {"basecode", false, {}, "AB12", "CODE", false},
        {"basecode", true, {"AB12", "CD34"}, "", "CODES", false},
        {"basecode", false, {}, "ann@", "CODE", false},
        {"email", false, {}, "ann@example.com", "EMAIL", false},
        {"email", true, {"ann@example.com"}, "", "EMAIL", false},
        {"email", true, {"ann@example.com", "bob@example.com"}, "", "EMAILS", false},
        {"email", false, {}, "ann@example", "EMAIL", true},
        {"email", false, {}, "ann", "EMAIL", true},
        {"email", false, {}, "  ", "EMAIL", false},
    };
    for (const Case& c : cases) {
        Entries e;
        e.settings.entryType = QString::fromLatin1(c.entryType);
        e.settings.multipleEntries = c.multiple;
        e.entries.entryList = c.list;
        e.entries.basecode = QString::fromLatin1(c.typed);
        SCOPED_TRACE(std::string(c.entryType) + " " + c.typed);
        EXPECT_EQ(e.entries.captureDisplayLabel(), QString::fromLatin1(c.label));
        EXPECT_EQ(!e.entries.entryProblem().isEmpty(), c.problem);
        if (c.problem) {
            EXPECT_TRUE(e.entries.entryIsEmpty()) << "Continue stays greyed while it says why";
        }
    }
    // Asked for at the end of the session: nothing is held yet, under the plain heading.
    for (const char* type : {"basecode", "email"}) {
        // Deferral needs both settings below. Once it applies, the heading is CODE even when the
        // entry type is e-mail.
        Entries deferred;
        deferred.settings.promptEmailAtEnd = true;
        deferred.settings.accountCompositesOnTemplates = true;
        deferred.settings.entryType = QString::fromLatin1(type);
        ASSERT_TRUE(deferred.entries.isDeferredEntry()) << type;
        EXPECT_EQ(deferred.entries.captureDisplayCodes(), QStringLiteral("Code pending\u2026")) << type;
        EXPECT_EQ(deferred.entries.captureDisplayLabel(), QStringLiteral("CODE")) << type;
    }
}

TEST(CustomerEntries, CodesOfTheSessionAndTheHeader)
{
    Entries e;
    e.settings.multipleEntries = true;
    // With both the list and the field empty there is nothing to start a session with.
    EXPECT_EQ(e.entries.submitBasecode(false), CustomerEntries::Submission::ignored);
    e.entries.basecode = QStringLiteral("AB12");
    e.entries.addToEntryList();
    EXPECT_EQ(e.entries.captureDisplayLabel(), QStringLiteral("CODE"));
    e.entries.basecode = QStringLiteral("\tCD34 ");
    // The loading terms page holds back the start, not the entry: CD34 is cleaned and listed all
    // the same, which the plural heading shows.
    EXPECT_EQ(e.entries.submitBasecode(true), CustomerEntries::Submission::ignored) << "terms page still loading";
    EXPECT_EQ(e.entries.captureDisplayLabel(), QStringLiteral("CODES"));
    EXPECT_EQ(e.entries.captureDisplayCodes(), QStringLiteral("AB12, CD34"));
    // Photos carry the codes without the blank that the screen puts after the comma.
    EXPECT_EQ(e.entries.photoCode(), QStringLiteral("AB12,CD34"));
    EXPECT_EQ(e.entries.photoEmail(), QString());

    // entryToDelete holds the entry awaiting confirmation; confirming removes it from the list and
    // resets the optional.
    e.entries.entryToDelete = QStringLiteral("AB12");
    e.entries.confirmRemoval();
    EXPECT_EQ(e.entries.entryList, QStringList{QStringLiteral("CD34")});
    EXPECT_FALSE(e.entries.entryToDelete);

    e.settings.promptEmailAtEnd = true;
    EXPECT_FALSE(e.entries.isDeferredEntry()) << "an account without template sets";
    e.settings.accountCompositesOnTemplates = true;
    // CD34 is still in the list here, yet deferral takes precedence and the screen shows the
    // pending text.
    EXPECT_EQ(e.entries.captureDisplayCodes(), QStringLiteral("Code pending\u2026"));

    // The entry type is compared with its case, so a capital letter makes this something other
    // than e-mail entry.
    e.settings.entryType = QStringLiteral("Email");
    EXPECT_FALSE(e.entries.isEmailEntry());
}

} // namespace
