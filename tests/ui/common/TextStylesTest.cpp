#include "ui/common/TextStyles.h"

#include "support/RerunTest.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const char* const kStationMonospace = "Liberation Mono";

} // namespace

// A station whose "monospace" is another font than the one the package depends on (Noto Sans
// Mono, pulled in by other packages, draws the testbench's em dash too thin to read on the
// brand blue) still shows fixed-width texts in DejaVu Sans Mono.
TEST(TextStylesTest, FixedWidthTextsUseThePackagedFontWhateverTheStationsMonospace)
{
    if (!qEnvironmentVariableIsSet("QUORVEX_TEST_STATION_FONTS")) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile config(dir.filePath(QStringLiteral("fonts.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // The preference comes before the system's files, so it wins over their own.
        config.write(QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                                "<alias binding=\"strong\"><family>monospace</family><prefer><family>")
            + kStationMonospace
            + "</family></prefer></alias>\n<include ignore_missing=\"no\">/etc/fonts/fonts.conf</include>\n"
              "</fontconfig>\n");
        config.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), config.fileName());
        environment.insert(QStringLiteral("QUORVEX_TEST_STATION_FONTS"), QStringLiteral("1"));
        testsupport::rerunCurrentTest(QStringLiteral("env"), {}, environment);
        return;
    }
    // The station's own choice is the other font, or the check below shows nothing.
    ASSERT_EQ(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family().toStdString(), kStationMonospace);
    const QFont body;
    for (const QFont& font : {ui::monospacedTextStyleFont(body, ui::TextStyle::caption),
             ui::monospaced(ui::textStyleFont(body, ui::TextStyle::title2))}) {
        EXPECT_EQ(QFontInfo(font).family().toStdString(), "DejaVu Sans Mono");
        EXPECT_TRUE(QFontInfo(font).fixedPitch());
    }
}
