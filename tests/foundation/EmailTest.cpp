/*
 * Checks the two address helpers separately, each over a table of texts and expected results. The
 * validator judges a text as it stands, and the sanitizer lowers its case and drops characters
 * that do not belong; the last two checks chain them to show that a sanitized text still has to be
 * validated.
 */
#include "foundation/Email.h"

#include <gtest/gtest.h>

namespace {

TEST(EmailTest, Validation)
{
    // The whole text has to match, so a space or line break at either end fails. Letters outside
    // ASCII fail too, and the last part of the domain needs at least two letters and no digit.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"anna@example.com", true},
        {"Anna.Lund+photos@Example.COM", true},
        {"a_b%c-d@sub-domain.example.co", true},
        {"x@a..example.de", true}, // two dots in a row after "@" pass the pattern
        {"x@example.museum", true},
        {" anna@example.com", false},
        {"anna@example.com ", false},
        {"anna@example.com\n", false},
        {"\nanna@example.com", false},
        {"anna@example.c", false},
        {"anna@@example.com", false},
        {"an@na@example.com", false},
        {"anna@exämple.com", false},
        {"änna@example.com", false},
        {"anna@example.cöm", false},
        {"anna.example.com", false},
        {"@example.com", false},
        {"anna@.x.com", true}, // "." may start the domain
        {"anna@.com", false},
        {"anna@example.com1", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidEmail(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(EmailTest, Sanitizing)
{
    // Unlike the validator, the sanitizer keeps letters of other scripts; white space, commas,
    // semicolons and angle brackets go.
    const struct {
        const char* text;
        const char* sanitized;
    } cases[] = {
        {" Anna.Lund @ Example.com ", "anna.lund@example.com"},
        {"anna,lund@example.com", "annalund@example.com"},
        {"ANNA\t@EXAMPLE.COM\n", "anna@example.com"},
        {"Jürgen.Öberg@Example.de", "jürgen.öberg@example.de"},
        {"a_b%c+d-e@x.io", "a_b%c+d-e@x.io"},
        {"<anna>@example.com;", "anna@example.com"},
        {"名前@例え.jp", "名前@例え.jp"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitizedEmail(QString::fromUtf8(c.text)), QString::fromUtf8(c.sanitized)) << c.text;
    // Sanitizing does not make an address valid.
    EXPECT_FALSE(isValidEmail(sanitizedEmail(u"Jürgen@example.de")));
    // Dropping the space leaves "annaexample.com", which has no "@".
    EXPECT_FALSE(isValidEmail(sanitizedEmail(u"anna example.com")));
}

} // namespace
