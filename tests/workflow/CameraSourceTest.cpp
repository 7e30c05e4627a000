/*
 * Pins the texts under which a camera source is stored, the labels shown for it and the sources
 * offered. Reading a stored text is separate from offering it: "tethered" is still read as such
 * though it is not available here.
 */
#include "workflow/CameraSource.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(CameraSource, StoredTextsAsTheWorkflowReadsThem)
{
    struct Case {
        const char* stored;
        CameraSource source;
    };
    // The match is exact: an empty text, or a known one in other letter case, falls back to the
    // built-in camera.
    const Case cases[] = {
        {"builtin", CameraSource::builtin},
        {"tethered", CameraSource::tethered},
        {"ptpCamera", CameraSource::ptpCamera},
        {"", CameraSource::builtin},
        {"PTPCAMERA", CameraSource::builtin},
        {"Builtin", CameraSource::builtin},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CameraSources::fromStored(c.stored), c.source) << c.stored;
}

TEST(CameraSource, LabelsAndTheCasesOffered)
{
    EXPECT_EQ(displayName(CameraSource::builtin), "Built-in Camera");
    EXPECT_EQ(displayName(CameraSource::tethered), "Tethered Camera (USB)");
    EXPECT_EQ(displayName(CameraSource::ptpCamera), "PTP Camera (USB)");
    EXPECT_EQ(toRaw(CameraSource::ptpCamera), "ptpCamera");
    EXPECT_FALSE(CameraSources::isAvailableOnThisPlatform(CameraSource::tethered));
    // Stops the test on a wrong count nowhere, so the indexes below rely on two entries being
    // there.
    EXPECT_EQ(CameraSources::availableCases.size(), 2u);
    EXPECT_EQ(CameraSources::availableCases[0], CameraSource::builtin);
    EXPECT_EQ(CameraSources::availableCases[1], CameraSource::ptpCamera);
}
