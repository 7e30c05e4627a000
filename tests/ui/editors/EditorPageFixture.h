#pragma once

#include "foundation/DefaultsStore.h"
#include "support/FindWidgets.h"
#include "support/TemplateTestSupport.h"
#include "templates/VraxLayerEditPage.h"
#include "templates/VraxPreviewJob.h"
#include "ui/editors/VraxEditorPageShell.h"
#include "ui/templates/VraxTemplatePickerSheet.h"

#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace editorpages {

// A 1800 x 1200 poster: a graphic (its picture in the VRAX root), a photo slot, a title and a stamp.
inline const QByteArray kPoster = R"(<?xml version="1.0" encoding="UTF-8"?>
<layout size="{1800, 1200}">
    <layer type="graphic" frame="{{1100, 120}, {560, 560}}" zindex="10">
        <filepath>VRAX_ROOT/Graphics/Frames/badge.png</filepath>
    </layer>
    <layer type="image" frame="{{60, 60}, {960, 760}}" zindex="20">
        <key>image1</key>
        <filepath>ImageFile</filepath>
    </layer>
    <layer type="textbox" frame="{{60, 900}, {1100, 160}}" zindex="30">
        <string>Summer Party</string>
        <font size="120">Helvetica</font>
        <color>#1A1A66FF</color>
        <textAlignment>left</textAlignment>
    </layer>
    <layer type="stamp" frame="{{1180, 1000}, {560, 100}}" zindex="5">
        <key>filename</key>
        <string></string>
        <font size="60">Helvetica</font>
        <color>#555555FF</color>
        <textAlignment>right</textAlignment>
    </layer>
</layout>
)";

/// What a layer-editor page holds and does apart from its widgets, found by its name.
inline VraxLayerEditPage& editPage(const QWidget& page)
{
    return *uitest::named<VraxLayerEditPage>(page, "editPage");
}

/// A throw-away VRAX root holding the poster and its badge picture, and a
/// user-defaults file of its own.
class EditorPageTest : public ::testing::Test {
protected:
    EditorPageTest()
        : store(dir.filePath(QStringLiteral("defaults.json")))
    {
        qputenv("QUORVEX_VRAX_ROOT", root().toUtf8());
        poster = templatetest::writeFile(
            root() + QStringLiteral("/Templates/Preview Templates/Set"), QStringLiteral("poster.xml"), posterBytes());
        copy = QFileInfo(poster).path() + QStringLiteral("/poster_edited.xml");
        QImage badge(200, 200, QImage::Format_ARGB32);
        badge.fill(QColor(230, 160, 40));
        QDir().mkpath(root() + QStringLiteral("/Graphics/Frames"));
        EXPECT_TRUE(badge.save(root() + QStringLiteral("/Graphics/Frames/badge.png")));
    }
    ~EditorPageTest() override
    {
        // The template sheet's preview renders read this root and draw text:
        // they end before it goes, and before the application does.
        VraxPreviewJob::pool().waitForDone();
        qunsetenv("QUORVEX_VRAX_ROOT");
    }

    /// A second template beside the poster.
    QString writeOther() const
    {
        return templatetest::writeFile(QFileInfo(poster).path(), QStringLiteral("other.xml"),
            "<layout size=\"{600, 400}\">\n    <layer type=\"image\" frame=\"{{10, 10}, {100, 100}}\" "
            "zindex=\"1\">\n        <key>image1</key>\n    </layer>\n</layout>\n");
    }
    /// Opens the shell's template sheet, chooses `name` and confirms.
    static void pickInSheet(VraxEditorPageShell* shell, const QString& name)
    {
        shell->showPicker();
        const auto sheets = shell->findChildren<VraxTemplatePickerSheet*>();
        ASSERT_FALSE(sheets.isEmpty());
        VraxTemplatePickerSheet* sheet = sheets.last();
        auto* menu = uitest::named<QComboBox>(sheet, "templateMenu");
        const int at = menu->findText(name);
        ASSERT_GE(at, 0) << name.toStdString();
        menu->setCurrentIndex(at);
        emit menu->activated(at); // as a click on the entry
        QTest::mouseClick(uitest::named<QPushButton>(sheet, "confirmTemplate"), Qt::LeftButton);
    }
    QString root() const { return dir.path() + QStringLiteral("/VRAX"); }
    /// The poster as written into this root.
    QByteArray posterBytes() const { return QByteArray(kPoster).replace("VRAX_ROOT", root().toUtf8()); }

    QTemporaryDir dir;
    DefaultsStore store;
    QString poster, copy;
};

} // namespace editorpages
