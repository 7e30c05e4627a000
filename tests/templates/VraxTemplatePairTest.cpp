/*
 * Checks how a template's file name splits into a base and an orientation, how the matching file
 * of the other orientation is found in the same folder, and how templates and the sample are
 * loaded. The pair tests give every .xml file the same content, so just the names decide. The
 * sample tests point two environment variables into a temporary directory and put the old values
 * back afterwards, because the lookup takes its folders from them.
 */
#include "templates/VraxTemplatePair.h"
#include "support/TemplateTestSupport.h"
#include "support/TestSupport.h"
#include "templates/VraxTemplate.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using O = VraxTemplateOrientation;
using templatetest::writeFile;

// The load tests below recognise this document by its size of 10 by 20 and its single layer.
const QByteArray kValid = "<layout size=\"{10, 20}\"><layer type=\"image\"><key>image1</key></layer></layout>";

TEST(VraxTemplatePair, ParseNames)
{
    struct Case {
        const char* path;
        const char* base;
        O orient;
    };
    // An orientation word counts only as the last piece of the name, after an underscore, blank or
    // tab, in any of several spellings. So my_party_p gives my_party and portrait, while
    // Party_ls_final stays whole and neutral. An unknown or empty last piece also leaves the name
    // as it is, and a blank before the extension is ignored.
    const Case cases[] = {
        {"/t/Party_ls.xml", "Party", O::landscape},
        {"/t/Party Portrait.xml", "Party", O::portrait},
        {"/t/Party_L.xml", "Party", O::landscape},
        {"/t/my_party_p.xml", "my_party", O::portrait},
        {"/t/Party_lns.xml", "Party", O::landscape},
        {"/t/Party\tprt.xml", "Party", O::portrait},
        {"/t/Party.xml", "Party", O::neutral},
        {"/t/Party_2.xml", "Party_2", O::neutral},
        {"/t/Party_ls_final.xml", "Party_ls_final", O::neutral},
        {"/t/Party_.xml", "Party_", O::neutral},
        {"/t/Party_p .xml", "Party", O::portrait},
    };
    for (const auto& c : cases) {
        const auto p = VraxTemplatePair::parse(QString::fromUtf8(c.path));
        EXPECT_EQ(p.base, QString::fromUtf8(c.base)) << c.path;
        EXPECT_EQ(p.orient, c.orient) << c.path;
    }
}

class VraxTemplatePairFolder : public ::testing::Test {
protected:
    QString file(const char* name) { return writeFile(dir.path(), QString::fromUtf8(name), kValid); }
    // Builds a path without creating the file, so it can also name files that are missing or
    // already removed.
    QString at(const char* name) const { return dir.path() + QLatin1Char('/') + QString::fromUtf8(name); }
    QTemporaryDir dir;
};

TEST_F(VraxTemplatePairFolder, SiblingsAcrossCaseAndTheNeutralFallback)
{
    file("Party_ls.xml");
    file("party_PRT.xml");
    file("Party.xml");
    // The base is compared without regard to case, and a real portrait file is preferred to the
    // neutral Party.xml.
    EXPECT_EQ(VraxTemplatePair::findSibling(at("Party_ls.xml"), O::portrait), at("party_PRT.xml"));
    EXPECT_EQ(VraxTemplatePair::findSibling(at("Party.xml"), O::landscape), at("Party_ls.xml"));
    // The file already has the wanted orientation, so there is no sibling, not even the neutral
    // one beside it.
    EXPECT_EQ(VraxTemplatePair::findSibling(at("Party_ls.xml"), O::landscape), std::nullopt);
}

TEST_F(VraxTemplatePairFolder, NeutralFallbackAndNeverTheFileItself)
{
    file("Party_ls.xml");
    file("Party.xml");
    EXPECT_EQ(VraxTemplatePair::findSibling(at("Party_ls.xml"), O::portrait), at("Party.xml"));
    QFile::remove(at("Party_ls.xml"));
    // Party.xml is now the only candidate, and a file is never its own sibling.
    EXPECT_EQ(VraxTemplatePair::findSibling(at("Party.xml"), O::landscape), std::nullopt);
}

TEST_F(VraxTemplatePairFolder, ExtensionCaseCountsButOtherExtensionsDoNot)
{
    file("Party_ls.xml");
    file("Party_prt.txt");
    EXPECT_EQ(VraxTemplatePair::findSibling(at("Party_ls.xml"), O::portrait), std::nullopt);
    file("Party_prt.XML");
    // The extension may be in either case, but the .txt file with the right name was passed over
    // above.
    EXPECT_EQ(VraxTemplatePair::findSibling(at("Party_ls.xml"), O::portrait), at("Party_prt.XML"));
}

TEST_F(VraxTemplatePairFolder, UnreadableFolderGivesNone)
{
    EXPECT_EQ(
        VraxTemplatePair::findSibling(dir.path() + QStringLiteral("/gone/Party_ls.xml"), O::portrait), std::nullopt);
}

TEST_F(VraxTemplatePairFolder, LoadByPath)
{
    EXPECT_FALSE(VraxTemplate::load(QString()));
    EXPECT_FALSE(VraxTemplate::load(at("missing.xml")));
    // The layer is never closed, so the XML is malformed. An empty path, a missing file and a
    // broken one all end the same way, with no template.
    EXPECT_FALSE(VraxTemplate::load(writeFile(dir.path(), QStringLiteral("broken.xml"), "<layout><layer>")));
    const auto t = VraxTemplate::load(file("good.xml"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size, QSizeF(10, 20));
    EXPECT_EQ(t->layers.size(), 1u);
}

// The sample is searched in the shared tree, then in the resources.
class VraxSampleTemplate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment belongs to the whole process, so the old values are saved before they
        // are overwritten.
        savedRoot = qgetenv("QUORVEX_VRAX_ROOT");
        savedResources = qgetenv("QUORVEX_RESOURCES");
        qputenv("QUORVEX_VRAX_ROOT", (dir.path() + QStringLiteral("/Shared/VRAX")).toUtf8());
        qputenv("QUORVEX_RESOURCES", (dir.path() + QStringLiteral("/res")).toUtf8());
        QDir().mkpath(dir.path() + QStringLiteral("/res"));
    }
    void TearDown() override
    {
        qputenv("QUORVEX_VRAX_ROOT", savedRoot);
        // qgetenv gives an empty array for an unset variable, so an empty value is restored by
        // removing the variable.
        if (savedResources.isEmpty())
            qunsetenv("QUORVEX_RESOURCES");
        else
            qputenv("QUORVEX_RESOURCES", savedResources);
    }
    // The same path is used below the shared root and below the bundled VRAX folder.
    const QString relative = QStringLiteral("Templates/Preview Templates/Samples/sampleVraxTemplate.xml");
    QTemporaryDir dir;
    QByteArray savedRoot;
    QByteArray savedResources;
};

TEST_F(VraxSampleTemplate, SharedCopyWinsEvenWhenBroken)
{
    writeFile(dir.path(), QStringLiteral("res/VRAX/") + relative, kValid);
    EXPECT_TRUE(VraxTemplate::findSample());
    writeFile(dir.path(), QStringLiteral("Shared/VRAX/") + relative, "<layout");
    // The first copy found decides. A shared file that fails to parse ends the search, although
    // the bundled one is valid.
    EXPECT_FALSE(VraxTemplate::findSample());
}

TEST_F(VraxSampleTemplate, BundledThenFlatCopy)
{
    EXPECT_FALSE(VraxTemplate::findSample());
    // This copy lies directly in the resources folder and is reached because neither the shared
    // nor the bundled path exists.
    writeFile(dir.path(), QStringLiteral("res/sampleVraxTemplate.xml"), kValid);
    const auto flat = VraxTemplate::findSample();
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->size, QSizeF(10, 20));
}

TEST(VraxSampleShipped, TheShippedSampleReads)
{
    // Reads the real file by its path relative to the fixtures, so the environment variables play
    // no part here.
    const auto t = VraxTemplate::load(testsupport::fixturePath(
        QStringLiteral("../../share/quorvex/VRAX/Templates/Preview Templates/Samples/sampleVraxTemplate.xml")));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size, QSizeF(1800, 1200));
    EXPECT_EQ(t->layers.size(), 3u);
}

} // namespace
