// The login answer's reader: the lenient reading the service relies on, and
// the faults it must not let through.
#include "service/AccountData.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Feeds XML answers to AccountData::parse and checks the three things it yields: the map of
// account fields, the template sets sorted by priority, and the flag that says whether the
// document was read to its end. An end tag outside a set stores the trimmed text under its element
// name, while inside a set the known keys fill the set's record. A broken or refused document
// keeps what was finished before the fault and clears the flag. The two helpers flatten the sets
// into lists so that their order can be compared in one step.
QStringList titles(const AccountData& account)
{
    QStringList out;
    for (const TemplateSet& set : account.templateSets)
        out << set.displayTitle;
    return out;
}

// Keeps the order of templateSets, so an entry here belongs to the title at the same index in
// titles(). The type is 64-bit because priorities may use that whole range.
QList<qint64> priorities(const AccountData& account)
{
    QList<qint64> out;
    for (const TemplateSet& set : account.templateSets)
        out << set.priority;
    return out;
}

TEST(AccountDataTest, EmptyAndElementlessBodiesGiveAnEmptyAccount)
{
    for (const QByteArray& body : {QByteArray(), QByteArray("just text"), QByteArray("<?xml version=\"1.0\"?>")}) {
        // Starts as the opposite of the expected result, so a parser that leaves the flag alone
        // fails the test.
        bool complete = true;
        const AccountData account = AccountData::parse(body, &complete);
        EXPECT_FALSE(complete) << body.constData();
        EXPECT_TRUE(account.fields.isEmpty());
        // The accessors must cope with fields that were not in the answer: they give empty strings
        // and false rather than failing.
        EXPECT_EQ(account.event(), QString());
        EXPECT_EQ(account.appDataURL(), QString());
        EXPECT_EQ(account.headerURL(), QString());
        EXPECT_EQ(account.frameURL(), QString());
        EXPECT_EQ(account.pframeURL(), QString());
        EXPECT_FALSE(account.hasTemplates());
        EXPECT_FALSE(account.useTemplateCompositing());
    }
}

TEST(AccountDataTest, AccountFields)
{
    struct Case {
        const char* name;
        const char* xml;
        std::map<std::string, std::string> expected;
    };
    // A start tag begins the text afresh and an end tag doesn't clear it, so a parent ends with
    // the text of its last child. In laterWins, </r> still sees "B" and stores it under r; in
    // emptyErasesNothing, <event/> leaves no text, so r is not stored and event keeps "A". In
    // outerSetEndStoresItsText the inner </set> already closes the record, so event and the outer
    // set are stored as ordinary fields.
    const Case cases[] = {
        {"emptyStoresNothing", "<r><event></event><frame> \n\t</frame></r>", {}},
        {"laterWins", "<r><event>A</event><event>B</event></r>", {{"event", "B"}, {"r", "B"}}},
        {"emptyErasesNothing", "<r><event>A</event><event/></r>", {{"event", "A"}}},
        {"namesAreCaseSensitive", "<r><Event>x</Event></r>", {{"Event", "x"}, {"r", "x"}}},
        {"prefixIsPartOfTheName", "<r xmlns:p='urn:x'><p:event>x</p:event></r>", {{"p:event", "x"}, {"r", "x"}}},
        {"entitiesArriveDecoded", "<r><header>http://h/a?x=1&amp;y=2</header></r>",
            {{"header", "http://h/a?x=1&y=2"}, {"r", "http://h/a?x=1&y=2"}}},
        {"cdataIsText", "<r><event><![CDATA[Gala & <Ball>]]></event></r>",
            {{"event", "Gala & <Ball>"}, {"r", "Gala & <Ball>"}}},
        {"cdataJoinsText", "<r><event>Big <![CDATA[&]]> small</event></r>",
            {{"event", "Big & small"}, {"r", "Big & small"}}},
        {"attributesIgnored", "<r><event name='x'>y</event></r>", {{"event", "y"}, {"r", "y"}}},
        {"priorityOutsideSetsIsAField", "<r><priority>4</priority></r>", {{"priority", "4"}, {"r", "4"}}},
        {"eventInsideASetIsASetKey", "<r><set><event>in</event></set></r>", {{"r", "in"}}},
        {"outerSetEndStoresItsText",
            "<r><set><priority>1</priority><set><displaytitle>T</displaytitle></set><event>E</event></set></r>",
            {{"event", "E"}, {"set", "E"}, {"r", "E"}}},
    };
    for (const Case& c : cases) {
        const AccountData account = AccountData::parse(QByteArray(c.xml));
        std::map<std::string, std::string> got;
        for (auto it = account.fields.cbegin(); it != account.fields.cend(); ++it)
            got[it.key().toStdString()] = it.value().toStdString();
        // Whole maps are compared, so a field that should not have been stored fails the case just
        // like an absent one.
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(AccountDataTest, TemplateCompositingSwitch)
{
    // Only the word "true" turns the switch on, in any letter case and after trimming. "1" and
    // "yes" count as off, as does an absent element, checked at the end.
    for (const auto& [text, on] : {std::pair{"true", true}, {"TRUE", true}, {"True", true}, {" true \n", true},
             {"yes", false}, {"1", false}, {"truee", false}, {"", false}}) {
        const QByteArray xml = QByteArray("<r><template>") + text + "</template></r>";
        EXPECT_EQ(AccountData::parse(xml).useTemplateCompositing(), on) << text;
    }
    EXPECT_FALSE(AccountData::parse("<r><event>x</event></r>").useTemplateCompositing());
}

TEST(AccountDataTest, SetsAreSortedStablyByPriority)
{
    const AccountData account
        = AccountData::parse("<r><set><priority>2</priority><displaytitle>two</displaytitle></set>"
                             "<set><priority>5</priority><displaytitle>five-a</displaytitle></set>"
                             "<set><priority>1</priority><displaytitle>one</displaytitle></set>"
                             "<set><priority>5</priority><displaytitle>five-b</displaytitle></set>"
                             "<set><displaytitle>none</displaytitle></set>"
                             "<set priority='9'><priority>-3</priority><displaytitle>minus</displaytitle></set></r>");
    // A set without a priority counts as 0 and lands between -3 and 1. The two fives keep the
    // order of the answer, and the attribute priority='9' has no effect, since the element's -3
    // decides.
    EXPECT_EQ(titles(account), (QStringList{"minus", "none", "one", "two", "five-a", "five-b"}));
    EXPECT_EQ(priorities(account), (QList<qint64>{-3, 0, 1, 2, 5, 5}));
    // Every set is a new record.
    EXPECT_NE(account.templateSets[0].id, account.templateSets[1].id);
    EXPECT_FALSE(account.templateSets[0].id.isNull());
}

TEST(AccountDataTest, PriorityTexts)
{
    for (const auto& [text, value] : {std::pair{"7", 7LL}, {"+7", 7LL}, {"007", 7LL}, {"-12", -12LL},
             {"9223372036854775807", 9223372036854775807LL}, {"-9223372036854775808", (-9223372036854775807LL - 1)},
             {"9223372036854775808", 0LL}, {"abc", 0LL}, {"2.5", 0LL}, {"1 2", 0LL}, {"+-1", 0LL}, {"-+1", 0LL},
             {"++1", 0LL}, {"+", 0LL}, {"-", 0LL}, {"", 0LL}, {"\u0663", 0LL}, {"0x10", 0LL}})
        EXPECT_EQ(AccountData::parsePriority(QString::fromUtf8(text)), value) << text;
    // Trimmed like every text before it is read.
    EXPECT_EQ(AccountData::parse("<r><set><priority> 3\n</priority></set></r>").templateSets.value(0).priority, 3);
}

TEST(AccountDataTest, SetKeysFillTheRecord)
{
    // The six addresses differ so that two swapped keys would show. Bglandscape comes after
    // bglandscape and would overwrite "u1" if names were matched without regard to case.
    const AccountData account = AccountData::parse(
        "<r><set><displaytitle> Summer </displaytitle><priority>3</priority>"
        "<bglandscape>u1</bglandscape><bgportrait>u2</bgportrait><overlaylandscape>u3</overlaylandscape>"
        "<overlayportrait>u4</overlayportrait><livelandscape>u5</livelandscape><liveportrait>u6</liveportrait>"
        "<Bglandscape>ignored</Bglandscape><other>ignored</other></set></r>");
    ASSERT_EQ(account.templateSets.size(), 1);
    const TemplateSet& set = account.templateSets.first();
    EXPECT_EQ(set.displayTitle, "Summer");
    EXPECT_EQ(set.priority, 3);
    EXPECT_EQ((QStringList{set.bgLandscapeURL, set.bgPortraitURL, set.overlayLandscapeURL, set.overlayPortraitURL,
                  set.liveLandscapeURL, set.livePortraitURL}),
        (QStringList{"u1", "u2", "u3", "u4", "u5", "u6"}));
    // The folder name is built from the priority, here 3. A repeated priority gets a suffix, as
    // EqualPrioritiesGetFoldersOfTheirOwn shows.
    EXPECT_EQ(set.subfolder(), "template_3");
    // Keys read inside a set must not turn up among the account fields as well.
    EXPECT_FALSE(account.fields.contains("bglandscape"));
}

TEST(AccountDataTest, ACutOffDocumentKeepsWhatCameBefore)
{
    bool complete = true;
    const AccountData account
        = AccountData::parse("<r><event>Gala</event><set><priority>1</priority></set><set><priority>2</priority></set>"
                             "<set><priority>3</priority><displaytitle>cut",
            &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(account.event(), "Gala");
    // The third set had its priority but not its end tag, so it is dropped whole. A set counts
    // only once it has been closed.
    EXPECT_EQ(priorities(account), (QList<qint64>{1, 2}));

    // The flag is still false from the parse above, so this call has to set it. The && makes sure
    // that parse has finished before complete is read.
    EXPECT_TRUE(AccountData::parse("<r><event>Gala</event></r>", &complete).hasTemplates() == false && complete);
}

TEST(AccountDataTest, EqualPrioritiesGetFoldersOfTheirOwn)
{
    const AccountData account
        = AccountData::parse("<r><set><priority>5</priority><displaytitle>A</displaytitle></set>"
                             "<set><priority>1</priority><displaytitle>B</displaytitle></set>"
                             "<set><priority>5</priority><displaytitle>C</displaytitle></set>"
                             "<set><priority>5</priority><displaytitle>D</displaytitle></set>"
                             "<set><priority>-2</priority><displaytitle>E</displaytitle></set>"
                             "<set><priority>-2</priority><displaytitle>F</displaytitle></set></r>");
    QStringList folders;
    for (const TemplateSet& set : account.templateSets)
        folders << set.subfolder();
    // The first set with a given priority gets the plain name and later ones a running number from
    // 2. After sorting, A, C and D all have priority 5 and become template_5, template_5_2 and
    // template_5_3, so no two sets share a folder.
    EXPECT_EQ(folders,
        (QStringList{"template_-2", "template_-2_2", "template_1", "template_5", "template_5_2", "template_5_3"}));
    EXPECT_EQ(titles(account), (QStringList{"E", "F", "B", "A", "C", "D"}));
}

TEST(AccountDataTest, DeclaredEntitiesAreRefused)
{
    // The classic expansion bomb: a few hundred bytes that would expand to gigabytes.
    QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY l0 \"lol\">";
    // Each level repeats the one before it ten times, so l9 would unfold to 10^9 copies of "lol",
    // about 3 GB.
    for (int i = 1; i <= 9; ++i)
        bomb += QStringLiteral("<!ENTITY l%1 \"%2\">")
                    .arg(i)
                    .arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10))
                    .toLatin1();
    bomb += "]><r><event>&l9;</event><set><priority>1</priority></set></r>";
    QElapsedTimer clock;
    clock.start();
    bool complete = true;
    const AccountData account = AccountData::parse(bomb, &complete);
    // The time limit, in milliseconds, would catch a reader that expands the entities first and
    // rejects the document afterwards.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(complete);
    EXPECT_EQ(account.event(), QString());
    // The set after the entity is well formed, so its absence shows that reading stopped at the
    // refusal instead of skipping the event and going on.
    EXPECT_FALSE(account.hasTemplates());

    // A harmless declaration is refused too: the service never sends one.
    EXPECT_FALSE(AccountData::parse("<!DOCTYPE r [<!ENTITY e \"x\">]><r><event>&e;</event></r>", &complete)
                     .fields.contains("event"));
    EXPECT_FALSE(complete);
    // A DOCTYPE without declarations is fine.
    EXPECT_EQ(AccountData::parse("<!DOCTYPE r><r><event>ok</event></r>", &complete).event(), "ok");
    EXPECT_TRUE(complete);
}

// An answer near the download cap of elements nested deep, each end tag
// closing over a megabyte of text: the reader keeps ranges of the text, so
// the work grows with the answer, not with its square (the fuzzer's time
// limit and bench_service hold the time; this holds what is read).
TEST(AccountDataTest, DeeplyNestedAnswerNearTheCapIsReadWhole)
{
    // With "x" the text grows by one character after each end tag; with a newline it grows only by
    // space that the final trim removes.
    for (const QByteArray& between : {QByteArray("x"), QByteArray("\n")}) {
        constexpr int depth = 300'000;
        const QByteArray words = QByteArray("word ").repeated(280'000);
        QByteArray xml = "<?xml version=\"1.0\"?><account><event>Gala</event>";
        // The tags and separators take 300,000 × 8 = 2.4 million bytes and the words 280,000 × 5 =
        // 1.4 million. That puts the answer at about 3.8 million bytes, between the two limits
        // asserted below.
        xml += QByteArray("<n>").repeated(depth) + words + (QByteArray("</n>") + between).repeated(depth);
        xml += "<set><displaytitle>T</displaytitle><priority>2</priority></set></account>";
        ASSERT_GT(xml.size(), 3'700'000);
        ASSERT_LT(xml.size(), 4 * 1024 * 1024);

        bool complete = false;
        const AccountData account = AccountData::parse(xml, &complete);
        EXPECT_TRUE(complete);
        EXPECT_EQ(account.event(), "Gala");
        // What follows the text stays, and its space with it; only the ends are trimmed.
        const QString text = QString::fromLatin1(words);
        // The outermost </n> is the last to store and wins. By then depth - 1 separators have
        // followed the words, as the last one comes after that tag.
        const QString expected = between == "x" ? text + QString(depth - 1, 'x') : text.trimmed();
        // Compared inside EXPECT_TRUE so that a failure prints the length and not two strings of
        // over a megabyte.
        EXPECT_TRUE(account.fields.value("n") == expected) << account.fields.value("n").size() << " characters";
        // The last start tag is <priority>, so its "2" is still the current text when </account>
        // stores it.
        EXPECT_EQ(account.fields.value("account"), "2");
        EXPECT_EQ(titles(account), QStringList{"T"});
    }
}

} // namespace
