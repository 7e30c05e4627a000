/*
 * Collects the stored texts of the typed keys, and of the one prefix, into a single list.
 */
#include "foundation/SettingsKeys.h"

QStringList SettingsKeys::allTexts()
{
    // Listing `text` rather than the keys gives every element the type `const char*`, which `auto`
    // needs here because the keys' own types differ. The list is kept by hand: a key added to the
    // header is missing from the result until it is added here.
    const auto texts = {appTheme.text, cameraSource.text, useAVCaptureSession.text, continuousShot.text,
        photoDimensions.text, entryType.text, scanOnly.text, multipleEntries.text, promptEmailAtEnd.text,
        applyOverlay.text, cacheTemplates.text, autoUploadOnLaunch.text, uploadAutoRetry.text, uploadRetryDelay.text,
        postUploadAction.text, uploadURL.text, autoSFTPOnLaunch.text, account.text, locationCode.text, eventName.text,
        logLevel.text, photoDimensionsSchemaVersion.text, destinations.text, httpUploadEnabled.text, sftpEnabled.text,
        sftpLastTestOk.text, sftpLastTestDate.text, keypw.text, lastLoginFields.text, templateSets.text,
        deviceUuid.text, captureViewStyle.text, vraxTemplatePreview.text, vraxTemplatePath.text,
        vraxSidebarThumbHeight.text, vraxSidebarShowName.text, vraxSidebarVisible.text, captureModeProfile.text};
    QStringList out;
    for (const char* text : texts)
        out << QString::fromLatin1(text);
    return out;
}
