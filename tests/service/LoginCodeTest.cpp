/*
 * Checks by tables of inputs how login text is read and cleaned. A parser splits a scanned code
 * into account and location code, a looser check tells login codes from customers' codes, and
 * filters drop unwanted characters from each field. The parser table also runs the looser check on
 * its accepted rows, so the two cannot drift apart unnoticed.
 */
#include "service/CaptureInputFilter.h"
#include "service/LoginQRParser.h"

#include <gtest/gtest.h>

namespace {

TEST(LoginQRParserTest, AcceptedAndRejectedCodes)
{
    struct Case {
        const char* text;
        // An empty optional means that the parser must refuse the text.
        std::optional<std::pair<const char*, const char*>> expected;
    };
    // The prefix must be the very first characters, in either case. Commas before the account are
    // skipped, and the next comma ends it, so "studio7,,ABCD1234" leaves ",ABCD1234" as the
    // location code. Blanks around both parts are trimmed, but a newline stays.
    const Case cases[] = {
        {"QUASKEN:studio7,ABCD1234", {{"studio7", "ABCD1234"}}},
        {"quasken:studio7,ABCD1234", {{"studio7", "ABCD1234"}}},
        {"QuAsKeN: \tstudio7 ,\t ABCD1234  ", {{"studio7", "ABCD1234"}}},
        {"QUASKEN:studio7,ABCD1234\n", {{"studio7", "ABCD1234\n"}}},
        {"QUASKEN:,studio7,ABCD1234", {{"studio7", "ABCD1234"}}},
        {"QUASKEN:,,studio7,ABCD1234", {{"studio7", "ABCD1234"}}},
        {"QUASKEN:studio7,,ABCD1234", {{"studio7", ",ABCD1234"}}},
        {"QUASKEN:studio7,loc,extra", {{"studio7", "loc,extra"}}},
        {"quasken:Studio 1,LOC42", {{"Studio 1", "LOC42"}}},
        {"QUASKEN:\u00A0studio7\u2003,\u2002ABCD1234\u3000", {{"studio7", "ABCD1234"}}}, // Unicode blanks
        {"QUASKEN:studio7\n,ABCD1234", {{"studio7\n", "ABCD1234"}}},
        {"QUASKEN:\nstudio7,ABCD1234", {{"\nstudio7", "ABCD1234"}}},
        {"QUASKEN:Köln-Süd,ab12-CD34", {{"Köln-Süd", "ab12-CD34"}}},
        {"\tQUASKEN:studio7,ABCD1234", std::nullopt},
        {"\nQUASKEN:studio7,ABCD1234", std::nullopt},
        {"QUASKEN studio7,ABCD1234", std::nullopt},
        {"QUASKEN;studio7,ABCD1234", std::nullopt},
        {"QUASKE:studio7,ABCD1234", std::nullopt},
        {"QUASKEN:,", std::nullopt},
        {"QUASKEN:,,,", std::nullopt},
        {"QUASKEN:", std::nullopt},
        {"QUASKEN:studio7", std::nullopt},
        {"QUASKEN:studio7,", std::nullopt},
        {"QUASKEN:  ,ABCD1234", std::nullopt},
        {"QUASKEN:studio7, \t", std::nullopt},
        {" QUASKEN:studio7,ABCD1234", std::nullopt},
        {"OTHER:studio7,ABCD1234", std::nullopt},
        {"https://x", std::nullopt},
        {"https://example.com/?QUASKEN:a,b", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = LoginQRParser::parse(QString::fromUtf8(c.text));
        if (!c.expected) {
            EXPECT_FALSE(result.has_value()) << c.text;
            continue;
        }
        // The lines below dereference the result, so a failure here has to end the test.
        ASSERT_TRUE(result.has_value()) << c.text;
        // Whatever the login takes, the customers' scanner refuses.
        EXPECT_TRUE(LoginQRParser::isLoginCode(QString::fromUtf8(c.text))) << c.text;
        EXPECT_EQ(result->account, QString::fromUtf8(c.expected->first)) << c.text;
        EXPECT_EQ(result->locationCode, QString::fromUtf8(c.expected->second)) << c.text;
    }
}

// What the customers' scanner refuses: any text meant as a login code, also one the login cannot read.
TEST(LoginQRParserTest, LoginCodesAreToldFromCustomersCodes)
{
    // This check skips leading blanks and control characters, which the parser does not: the row
    // with a tab before the prefix is a login code here but is refused above.
    const struct {
        const char* text;
        bool login;
    } cases[] = {
        {"QUASKEN:studio7,ABCD1234", true},
        {"\tQUASKEN:studio7,ABCD1234", true},
        {" \x02quasken:studio7", true},
        {"QUASKEN:", true},
        {"qua\u017Fken:a,b", true}, // the long s upper-cases to S, as the reader reads it
        {"QUASKEN studio7", false},
        {"AB12CD34", false},
        {"MYQUASKEN:a,b", false},
        {"https://example.com/?QUASKEN:a,b", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoginQRParser::isLoginCode(QString::fromUtf8(c.text)), c.login) << c.text;
    EXPECT_TRUE(LoginQRParser::parse(QString::fromUtf8("qua\u017Fken:a,b")).has_value());
}

TEST(CaptureInputFilterTest, FiltersKeepLettersAndNumbersOfAnyScript)
{
    EXPECT_EQ(CaptureInputFilter::filterAccountName("Foto Studio_7!"), "FotoStudio7");
    // The fraction and the circled digit count as numbers and stay; hyphen, blank and emoji go.
    EXPECT_EQ(CaptureInputFilter::filterAccountName(QStringLiteral("Ça-ßé ½①😀")), QStringLiteral("Çaßé½①"));
    EXPECT_EQ(CaptureInputFilter::filterLocationCode("ab12 cd-34"), "ab12cd-34");
    EXPECT_EQ(CaptureInputFilter::filterLocationCode("Ab12_cd–34!-"), "Ab12cd34-"); // an en dash is no hyphen
    EXPECT_EQ(CaptureInputFilter::filterAccountName(""), "");
    // The combining accent is a mark, not a letter, yet it must stay with its base letter.
    EXPECT_EQ(CaptureInputFilter::filterAccountName(QStringLiteral("e\u0301x")), QStringLiteral("e\u0301x"));
}

TEST(CaptureInputFilterTest, LocationCodeForms)
{
    struct Case {
        QString text;
        bool valid;
    };
    // The form is eight letters or digits, with at most one hyphen, and that only after the
    // fourth. The newline row matters because a pattern ending in a plain $ would accept it.
    const Case cases[] = {
        {"AB12CD34", true},
        {"ab12cd34", true},
        {"AB12-CD34", true},
        {QStringLiteral("ÄB12CD34"), true},
        {QStringLiteral("A\u0301B12CD34"), true}, // a decomposed accent is one character
        {"AB12CD3", false},
        {"AB12CD345", false},
        {"AB1-2CD34", false},
        {"AB12-CD3", false},
        {"AB12-CD3!", false},
        {"AB12CD34\n", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptureInputFilter::isValidLocationCode(c.text), c.valid) << c.text.toStdString();
}

} // namespace
