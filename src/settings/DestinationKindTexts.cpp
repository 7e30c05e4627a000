/*
 * Holds the wording and older settings keys of the upload sections, one constant record per
 * destination kind, and builds the keyword lists of their rows. The row lists reuse the record's
 * keywords for the first two rows and put the kind's raw name in front of the words that both
 * kinds share.
 */
#include "settings/DestinationKindTexts.h"

const DestinationKindTexts& DestinationKindTexts::of(DestinationKind kind)
{
    // Both records are built on the first call and live until the program ends, so callers may
    // keep the returned reference. The designated initializers must follow the order in which the
    // struct declares its fields.
    static const DestinationKindTexts http{
        .sectionTitle = QStringLiteral("Upload Options"),
        .sectionKeywords = QStringLiteral(
            "upload options auto launch start retry delay seconds minutes failed server url endpoint delete move done "
            "successful post-upload action after cloud http enable disable"),
        .enabledLabel = QStringLiteral("Upload to cloud server"),
        .enabledKeywords = QStringLiteral("upload cloud http enable disable"),
        .autoStartLabel = QStringLiteral("Auto-upload on app launch"),
        .autoStartKeywords = QStringLiteral("auto upload launch start photo photos"),
        .autoRetryImplemented = true,
        .enabledLegacyKey = SettingsKeys::httpUploadEnabled,
        .autoStartLegacyKey = SettingsKeys::autoUploadOnLaunch,
    };
    static const DestinationKindTexts sftp{
        .sectionTitle = QStringLiteral("SFTP Options"),
        .sectionKeywords = QStringLiteral(
            "sftp ssh upload transfer remote server host port status connection configure delete move done successful "
            "post-upload action after auto retry failed delay"),
        .enabledLabel = QStringLiteral("Upload to SFTP server"),
        .enabledKeywords = QStringLiteral("sftp ssh enable disable"),
        .autoStartLabel = QStringLiteral("Auto-start SFTP uploader on app launch"),
        .autoStartKeywords = QStringLiteral("sftp ssh auto launch start"),
        .autoRetryImplemented = true,
        .enabledLegacyKey = SettingsKeys::sftpEnabled,
        .autoStartLegacyKey = SettingsKeys::autoSFTPOnLaunch,
    };
    // Whatever is not HTTP gets the SFTP record, so a third kind would need its own branch here
    // and in rowKeywords.
    return kind == DestinationKind::http ? http : sftp;
}

QStringList DestinationKindTexts::rowKeywords(DestinationKind kind)
{
    const DestinationKindTexts& texts = of(kind);
    const QString raw = toRaw(kind);
    // The position in the list tells which row the words belong to, so entries must not be
    // reordered or dropped.
    return {
        texts.enabledKeywords,
        texts.autoStartKeywords,
        raw + QStringLiteral(" after successful upload delete move done photo photos files"),
        raw + QStringLiteral(" auto retry failed upload photo photos"),
        raw + QStringLiteral(" retry delay seconds minutes upload photo"),
        kind == DestinationKind::http
            ? QStringLiteral("upload server url endpoint photo photos")
            : QStringLiteral(
                "sftp ssh status host port connected configured configure settings username password backend"),
    };
}
