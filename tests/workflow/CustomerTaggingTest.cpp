// Whom each photo belongs to over a table of sequences: sessions opened and
// closed, shots, entries that change, deferred sessions' decisions and the
// session's end steps; which customer each photo is filed under, and whether
// its session has ended.
#include "workflow/CustomerTagging.h"

#include "support/CaseName.h"
#include "workflow/SessionController.h"

#include <QSet>

#include <gtest/gtest.h>

#include <vector>

namespace {

enum class Op { open, openDeferred, close, shot, entries, decide, handOff, handedOff };

struct Step {
    Op op;
    /// open: the customer's code; shot: the photo's name; entries: the code typed now;
    /// decide: the code decided.
    const char* text = "";
    /// decide: the e-mail decided.
    const char* email = "";
};

Step open(const char* code)
{
    return {Op::open, code};
}
Step openDeferred(const char* code)
{
    return {Op::openDeferred, code};
}
Step close()
{
    return {Op::close};
}
Step shot(const char* photo)
{
    return {Op::shot, photo};
}
Step entries(const char* code)
{
    return {Op::entries, code};
}
Step decide(const char* code, const char* email = "")
{
    return {Op::decide, code, email};
}
Step handOff()
{
    return {Op::handOff};
}
Step handedOff()
{
    return {Op::handedOff};
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    /// Each photo in the order shot: "p: A" (filed under A), "p: A <a@b.c>" with an e-mail,
    /// "(ended)" after it when its session has ended.
    QStringList filed;
};

std::vector<Case> cases()
{
    return {
        {"a shot of the open session is its customer's", {open("A"), shot("p")}, {"p: A"}},
        {"entries typed during the session do not move its photos", {open("A"), shot("p"), entries("Z"), shot("q")},
            {"p: A", "q: A"}},
        {"no session: no tag, the entries' customer", {entries("Z"), shot("p")}, {"p: Z"}},
        {"a photo keeps its customer after its session ended", {open("A"), shot("p"), close(), open("B"), shot("q")},
            {"p: A (ended)", "q: B"}},
        {"the session ended with none after it", {open("A"), shot("p"), close()}, {"p: A (ended)"}},
        {"a deferred session's decision wins once it ended",
            {openDeferred("M1"), shot("p"), decide("X", "x@example.com"), close(), open("B")},
            {"p: X <x@example.com> (ended)"}},
        {"a decision without an e-mail keeps the tag's", {open("A"), shot("p"), decide("X"), close()},
            {"p: X (ended)"}},
        {"a decision leaves the photos of a session still open alone", {openDeferred("M1"), shot("p"), decide("X")},
            {"p: M1"}},
        {"a hand-off that left photos: the session and its shots keep their customer",
            {openDeferred("M1"), decide("X"), handOff(), handedOff(), shot("p")}, {"p: M1"}},
        {"a shot during the hand-off is the session's", {open("A"), handOff(), shot("p")}, {"p: A"}},
        {"a decision is the session's own, never the next one's",
            {openDeferred("M1"), shot("p"), decide("X"), close(), openDeferred("M2"), shot("q"), close()},
            {"p: X (ended)", "q: M2 (ended)"}},
        {"a second decision replaces the first", {openDeferred("M1"), shot("p"), decide("X"), decide("Y"), close()},
            {"p: Y (ended)"}},
    };
}

class CustomerTaggingTest : public ::testing::TestWithParam<Case> { };

TEST_P(CustomerTaggingTest, EachPhotoIsFiledUnderTheCustomerOfItsSession)
{
    const Case& c = GetParam();
    SessionController session({[](const CaptureTag&) { return SessionController::OnTheirWay{}; }, {}, {}});
    CustomerTagging tags(session);
    CustomerTagging::Customer typed{QStringLiteral("E"), QStringLiteral("acct"), QStringLiteral("loc"), {}};
    std::vector<std::pair<QString, std::optional<CaptureTag>>> photos;
    for (const Step& step : c.steps) {
        const QString text = QString::fromLatin1(step.text);
        switch (step.op) {
        case Op::open:
        case Op::openDeferred:
            typed.code = text;
            session.open(CustomerTagging::sessionTag(typed, step.op == Op::openDeferred));
            break;
        case Op::close: session.close(); break;
        case Op::shot: photos.emplace_back(text, tags.shotTag()); break;
        case Op::entries: typed.code = text; break;
        case Op::decide:
            tags.decide(session.tag()->session, DecidedEntry{text, QString::fromLatin1(step.email)});
            break;
        case Op::handOff: session.beginHandOff(3); break;
        case Op::handedOff: session.endHandOff(); break;
        }
    }
    QStringList filed;
    QSet<QUuid> shots;
    for (const auto& [photo, tag] : photos) {
        const CustomerTagging::Customer customer = tags.customerOf(tag, typed);
        filed << photo + QStringLiteral(": ") + customer.code
                + (customer.email.isEmpty() ? QString() : QStringLiteral(" <") + customer.email + QLatin1Char('>'))
                + (tags.ofEndedSession(tag) ? QStringLiteral(" (ended)") : QString());
        EXPECT_EQ(customer.account, "acct");
        EXPECT_EQ(customer.location, "loc");
        // A tag exactly while a session is open, each shot its own.
        if (tag) {
            EXPECT_FALSE(shots.contains(tag->shot));
            shots.insert(tag->shot);
        }
    }
    EXPECT_EQ(filed, c.filed);
    EXPECT_EQ(tags.shotTag().has_value(), session.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Sequences, CustomerTaggingTest, ::testing::ValuesIn(cases()), testsupport::CaseNamer());

} // namespace
