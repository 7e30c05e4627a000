/*
 * Decides which sections and rows of the settings screen a search leaves shown. One matching rule
 * serves both: a section tries its title and words first and then its rows, while a row tries only
 * its own words. The words sit in a table built on first use and unchanged afterwards. Lookup by
 * id uses the enum value as an index, so the table must keep the order of SettingsSectionId.
 */
#include "settings/SettingsSearch.h"

#include "settings/DestinationKindTexts.h"

#include <algorithm>

namespace {

// Spaces, tabs and the other space separators; line breaks stay.
bool isBlank(QChar c)
{
    // A tab is a control character in Unicode, not a space separator, so it needs its own test.
    // The no-break space falls under the category test; a line feed falls under neither and stays
    // part of the query.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Returns a view into the caller's text, which must outlive it. For two spaces, "usb" and one
// space, begin stops at 2 and end at 5, leaving three characters. A text of blanks alone moves
// begin up to end, and the result is empty.
QStringView trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// The upload and SFTP sections take their words from the texts of their destination kind instead
// of spelling them out in the table. Their titles are searched too, as titleSearched keeps its
// default.
SettingsSectionSpec destinationSection(SettingsSectionId id, DestinationKind kind)
{
    const DestinationKindTexts& texts = DestinationKindTexts::of(kind);
    return {id, texts.sectionTitle, texts.sectionKeywords, DestinationKindTexts::rowKeywords(kind)};
}

} // namespace

bool settingsMatches(QStringView query, std::initializer_list<QStringView> fields)
{
    const QStringView trimmed = trimmedBlanks(query);
    if (trimmed.isEmpty())
        return true;
    for (QStringView field : fields) {
        // Parts of words count, but word order matters: "cam" and "canon nikon" both match the
        // camera section's words, "nikon canon" does not.
        if (field.contains(trimmed, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool SettingsSectionSpec::isVisible(QStringView query) const
{
    // The title is a field of its own, so it can match where the words don't: "&" finds Backup &
    // Reset by its title alone.
    if (titleSearched ? settingsMatches(query, {title, keywords}) : settingsMatches(query, {keywords}))
        return true;
    // Rows may hold words their section lacks: "relaunch" stands only in the last row of Backup &
    // Reset and still brings up that section.
    return std::ranges::any_of(rowKeywords, [query](const QString& words) { return settingsMatches(query, {words}); });
}

// The reverse does not hold: "backup" shows Backup & Reset although none of its four rows contains
// it. A row number outside the list is hidden even for an empty query, which otherwise shows each
// row.
bool SettingsSectionSpec::isRowVisible(int row, QStringView query) const
{
    // A matching row makes its section shown.
    return row >= 0 && row < rowKeywords.size() && settingsMatches(query, {rowKeywords.at(row)});
}

const std::vector<SettingsSectionSpec>& settingsSections()
{
    using ID = SettingsSectionId;
    // Entries must follow the enum's order, because settingsSection looks them up by position.
    // Within an entry, the position of a row's words is the row number isRowVisible expects, so
    // moving a row on the screen means moving its words here.
    static const std::vector<SettingsSectionSpec> sections{
        {ID::about, QStringLiteral("About"),
            QStringLiteral("about info app name bundle version semver release build number git commit hash sha"),
            {QStringLiteral("app name bundle"), QStringLiteral("version semver release"),
                QStringLiteral("build number"), QStringLiteral("git commit hash sha")}},
        {ID::appearance, QStringLiteral("Appearance"),
            QStringLiteral("appearance theme color light dark mode pictavo scheme"),
            {QStringLiteral("theme color light dark mode appearance pictavo scheme")}},
        {ID::cameraSource, QStringLiteral("Camera Source"),
            QStringLiteral(
                "camera source built-in tethered ptp canon nikon sony tethra usb-c eos cardless capture photo "
                "photos image avcapture session picker resolution dimensions size megapixel built-in "
                "options macos ios ipados"),
            {QStringLiteral("camera source built-in tethered ptp tethra photo"),
                QStringLiteral("tethered tethra canon nikon sony usb-c"),
                QStringLiteral("ptp canon eos cardless capture"), QStringLiteral("tethered tethra macos ios ipados")}},
        {ID::codeEntry, QStringLiteral("Code Entry"),
            QStringLiteral("code entry type basecode email qr scan only no typing read-only operator multiple entries "
                           "allow prompt after session end"),
            {QStringLiteral("entry type basecode email"),
                QStringLiteral("scan only entry qr code no typing read-only operator"),
                QStringLiteral("multiple entries allow"), QStringLiteral("prompt email code after session end")}},
        {ID::capture, QStringLiteral("Capture"),
            QStringLiteral("capture shoot continuous shooting shot burst mode apply template overlay upload composite "
                           "watermark cache logins persist photo photos"),
            {QStringLiteral("continuous shooting burst mode photo photos"),
                QStringLiteral("apply template overlay upload composite watermark photo photos"),
                QStringLiteral("cache template logins persist photo photos")}},
        {ID::vraxTemplate, QStringLiteral("VRAX Template"),
            QStringLiteral("vrax template default photo composite preview node"),
            {QStringLiteral("vrax default template selection")}},
        destinationSection(ID::uploadOptions, DestinationKind::http),
        destinationSection(ID::sftpOptions, DestinationKind::sftp),
        {ID::diagnosticLogs, QStringLiteral("Diagnostic Logs"),
            QStringLiteral("diagnostic log logs level verbose debug info warning error total size disk storage view "
                           "viewer export share finder reveal show clear delete reset trace console"),
            {QStringLiteral("log level verbose debug info warning error"), QStringLiteral("total size disk storage"),
                QStringLiteral("view logs viewer"), QStringLiteral("export share logs"),
                QStringLiteral("show finder reveal"), QStringLiteral("clear delete logs reset")}},
        {ID::eventProfiles, QStringLiteral("Event Profiles"),
            QStringLiteral("event profiles preset save load apply share snapshot configuration"), {}, false},
        {ID::backupReset, QStringLiteral("Backup & Reset"),
            QStringLiteral("backup restore reset factory defaults export import json settings profile share"),
            {QStringLiteral("export settings json share"), QStringLiteral("import settings json restore"),
                QStringLiteral("reset factory defaults"),
                QStringLiteral("quit relaunch restart camera source tethered ptp")}},
    };
    return sections;
}

const SettingsSectionSpec& settingsSection(SettingsSectionId id)
{
    // sftpOptions has the value 7 and so gets the eighth entry. An id without an entry makes at()
    // throw, but two swapped entries would go unnoticed and give the wrong section.
    return settingsSections().at(static_cast<std::size_t>(id));
}
