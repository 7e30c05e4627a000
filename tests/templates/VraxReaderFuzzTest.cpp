// Seeded random mutations of the fixtures through every reader: no crash, no
// hang, and the invariants of fuzzVraxReaders hold. The same entry point runs
// under libFuzzer (fuzz_template_readers, tests/fuzz/run-fuzzers) for longer searches.
#include "VraxReaderFuzzing.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <random>

namespace {

// Fragments that random byte changes would hardly ever form: unbalanced tags, stray CDATA and
// comment marks, numbers at or past their limits, an entity that refers to itself, and a lone lead
// byte that is invalid UTF-8.
const char* const kTokens[] = {"<layer type=\"textbox\">", "</layer>", "<layer/>", "<layout size=\"{10, 10}\">",
    "</layout>", "<![CDATA[", "]]>", "<!--", "-->", "&amp;", "&#0;", "&#xD800;", "<font size=\"1e999\">", "<string>",
    "</string>", "zindex=\"-9223372036854775808\"", "frame=\"{{nan, 1}, {1, 1}}\"", "<output>", "</output>",
    "<destination>", "</destination>", "<price>", "<quantity start=\"+\">", "xml:space=\"preserve\"",
    "<!DOCTYPE a [<!ENTITY e \"&e;\">]>", "\xEF\xBB\xBF", "\xC3", "\r\n", "\t", "<?pi x?>", "<a:layer>"};

// Applies one to six random edits to its own copy of the input. Every choice draws from rng, so an
// added or removed draw changes all later inputs of the run.
QByteArray mutate(QByteArray input, std::mt19937& rng)
{
    // Gives 0 to n - 1, or 0 when n is not positive, which avoids a remainder by zero on empty
    // input.
    const auto pick = [&](qsizetype n) { return n <= 0 ? qsizetype(0) : qsizetype(rng() % std::uint32_t(n)); };
    const int steps = 1 + int(rng() % 6);
    for (int s = 0; s < steps; ++s) {
        // The extra one lets the position be the end: for three bytes it is 0 to 3, so an insert
        // can append and a truncate can keep everything.
        const qsizetype at = pick(input.size() + 1);
        switch (rng() % 6) {
        case 0:
            if (!input.isEmpty())
                input[pick(input.size())] ^= char(1 << (rng() % 8));
            break;
        case 1: input.insert(at, char(rng() % 256)); break;
        case 2: input.remove(at, pick(64)); break;
        case 3: input.insert(at, input.mid(pick(input.size()), pick(256))); break;
        case 4: input.insert(at, kTokens[rng() % std::size(kTokens)]); break;
        case 5: input.truncate(at); break;
        }
    }
    return input;
}

TEST(VraxReaderFuzz, SeededMutationsOfTheFixtures)
{
    const QDir fixtures(testsupport::fixturePath(QStringLiteral("templates")));
    std::vector<QByteArray> seeds;
    for (const QString& name : fixtures.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
        seeds.push_back(testsupport::readFixture(QStringLiteral("templates/") + name));
    // Also guards the remainder by seeds.size() below, which would divide by zero if no fixture
    // were found.
    ASSERT_GE(seeds.size(), 5u);

    // The fixed seed makes a failing run repeatable.
    std::mt19937 rng(20240305);
    for (int i = 0; i < 20000; ++i) {
        const QByteArray input = mutate(seeds[rng() % seeds.size()], rng);
        fuzzVraxReaders(reinterpret_cast<const std::uint8_t*>(input.constData()), std::size_t(input.size()));
    }
    // The fixtures themselves must hold the invariants too, since each mutated input has had at
    // least one edit step.
    for (const QByteArray& seed : seeds)
        fuzzVraxReaders(reinterpret_cast<const std::uint8_t*>(seed.constData()), std::size_t(seed.size()));
}

} // namespace
