#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <vector>

/// The search rule of the settings screen: `query` without the blanks around
/// it (spaces, tabs and the other space separators, never line breaks); an
/// empty rest matches, otherwise it must stand as one piece in one of the
/// fields, letter case aside. Fields are tried one by one, never joined.
bool settingsMatches(QStringView query, std::initializer_list<QStringView> fields);

/// The sections of the settings screen, in the order the screen shows them.
enum class SettingsSectionId {
    about,
    appearance,
    cameraSource,
    codeEntry,
    capture,
    vraxTemplate,
    uploadOptions,
    sftpOptions,
    diagnosticLogs,
    eventProfiles,
    backupReset,
};

/// What the search sees of one section: its header, its words and the words
/// of each of its searchable rows, in row order.
struct SettingsSectionSpec {
    SettingsSectionId id{};
    QString title;
    QString keywords;
    QStringList rowKeywords;
    /// False for the one section found by its keywords alone.
    bool titleSearched = true;

    /// Its own title or words match, or one of its rows' words do: a row is found by
    /// what it says even where the section's words hold them apart or not at all.
    bool isVisible(QStringView query) const;
    /// A row shows when its own words match (its section then shows too).
    bool isRowVisible(int row, QStringView query) const;
};

/// The eleven sections with their words.
const std::vector<SettingsSectionSpec>& settingsSections();
const SettingsSectionSpec& settingsSection(SettingsSectionId id);
