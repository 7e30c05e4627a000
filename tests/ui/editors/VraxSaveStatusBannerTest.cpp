// The save status banner: what it says for each outcome and how it shortens.
#include "ui/editors/VraxSaveStatusBanner.h"

#include "support/FindWidgets.h"
#include "support/ThemeScreenshots.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Four banners stand in one column so that the saved, long-name, long-message and short-message
// outcomes are laid out at the same width.
TEST(VraxSaveStatusBanner, SavedShowsTheFileNameAndFailedTheMessage)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* saved = new VraxSaveStatusBanner(&host);
    auto* longName = new VraxSaveStatusBanner(&host);
    auto* failed = new VraxSaveStatusBanner(&host);
    auto* check = new VraxSaveStatusBanner(&host);
    for (auto* banner : {saved, longName, failed, check})
        column->addWidget(banner);
    column->addStretch(1);
    saved->setStatus(SaveStatus::ok(QStringLiteral("/srv/VRAX/Templates/Set 1/poster_edited.xml")));
    // This name is too long for a 420 px wide host, so the banner has to cut it.
    longName->setStatus(SaveStatus::ok(
        QStringLiteral("/t/a-very-long-template-name-for-the-spring-school-portrait-season-2026_edited.xml")));
    const QString message = QStringLiteral("Failed to write /srv/VRAX/Templates/Set 1/poster_edited.xml: Permission "
                                           "denied while replacing the file; the folder is read-only for this user and "
                                           "nothing was written, so the template is unchanged");
    failed->setStatus(SaveStatus::failed(message));
    check->setStatus(SaveStatus::failed(QStringLiteral("No template loaded")));
    // The host gets its size and is shown before any text is read, because how much of a name or
    // message fits depends on the laid-out width.
    host.resize(420, 260);
    host.show();

    EXPECT_EQ(uitest::named<QLabel>(saved, "saveStatusTitle")->text(), QStringLiteral("Saved"));
    EXPECT_EQ(saved->shownDetail(), QStringLiteral("poster_edited.xml"));
    const QString shortened = longName->shownDetail();
    // The cut falls in the middle: the start tells which template it is, and the "_edited.xml"
    // ending still tells that the copy was written.
    EXPECT_TRUE(shortened.startsWith(QStringLiteral("a-very"))) << shortened.toStdString();
    EXPECT_TRUE(shortened.endsWith(QStringLiteral("_edited.xml"))) << shortened.toStdString();
    EXPECT_TRUE(shortened.contains(QChar(0x2026)));
    EXPECT_EQ(uitest::named<QLabel>(failed, "saveStatusTitle")->text(), QStringLiteral("Save failed"));
    // A failure message wraps instead, with the breaks held in the text as '\n'. It stops after
    // two lines, and the ellipsis at the end of the last one marks the rest as cut.
    const QStringList lines = failed->shownDetail().split(u'\n');
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    EXPECT_TRUE(failed->shownDetail().startsWith(QStringLiteral("Failed to write /srv/VRAX")));
    EXPECT_EQ(check->shownDetail(), QStringLiteral("No template loaded"));

    // The spy has to be connected before the click, or the signal would go uncounted.
    QSignalSpy dismissed(saved, &VraxSaveStatusBanner::dismissed);
    QTest::mouseClick(uitest::named<QPushButton>(saved, "dismissButton"), Qt::LeftButton);
    EXPECT_EQ(dismissed.count(), 1);
    uitest::inLightAndDark(QStringLiteral("editors-save-status-banner"),
        [&](const QString& shot) { EXPECT_TRUE(uitest::screenshot(host, shot)); });
}

} // namespace
