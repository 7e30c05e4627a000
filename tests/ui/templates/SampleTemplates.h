/*
 * Writes one complete template for the picker and sidebar tests: first a small gradient PNG, then
 * a layout XML that points at it. The frames are computed from the canvas size in whole numbers,
 * so the same code serves landscape and portrait. What comes back is the result of the tree's
 * write, which the tests compare with stored and selected paths.
 */
#pragma once

#include "support/TemplateTestSupport.h"
#include "templates/VraxTreeFixture.h"

#include <QLinearGradient>
#include <QPainter>

namespace uitest {

/// Writes a template that looks like a real one: a gradient background
/// picture, photo slots and a title, at `size`.
inline QString writeSampleTemplate(const templatetest::VraxTree& tree, const QString& path, const QString& title,
    const QColor& from, const QColor& to, const QSize& size = {1800, 1200})
{
    // The picture is named after the template's base name alone, so two templates of the same name
    // in different folders share one picture, and the later call overwrites it.
    const QString background = tree.root() + QStringLiteral("/Graphics/Backgrounds/")
        + QFileInfo(path).completeBaseName() + QStringLiteral(".png");
    // QImage::save creates no folders, so the folder has to exist before the save.
    QDir().mkpath(QFileInfo(background).path());
    QImage image(size / 4, QImage::Format_RGB32);
    {
        QPainter p(&image);
        QLinearGradient gradient(0, 0, image.width(), image.height());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        p.fillRect(image.rect(), gradient);
    }
    image.save(background, "PNG");

    const int w = size.width();
    const int h = size.height();
    const bool landscape = w >= h;
    // At 1800x1200 the slots are {{90, 100}, {990, 800}} and {{1170, 100}, {540, 400}}, side by
    // side; at 1200x1800 they are {{100, 90}, {1000, 900}} and {{100, 1035}, {1000, 450}},
    // stacked. A square canvas counts as landscape.
    const QString slot1 = landscape
        ? QStringLiteral("{{%1, %2}, {%3, %4}}").arg(w / 20).arg(h / 12).arg(w * 11 / 20).arg(h * 2 / 3)
        : QStringLiteral("{{%1, %2}, {%3, %4}}").arg(w / 12).arg(h / 20).arg(w * 5 / 6).arg(h / 2);
    const QString slot2 = landscape
        ? QStringLiteral("{{%1, %2}, {%3, %4}}").arg(w * 13 / 20).arg(h / 12).arg(w * 3 / 10).arg(h / 3)
        : QStringLiteral("{{%1, %2}, {%3, %4}}").arg(w / 12).arg(h * 23 / 40).arg(w * 5 / 6).arg(h / 4);
    const QString titleFrame
        = QStringLiteral("{{%1, %2}, {%3, %4}}").arg(w / 20).arg(h * 17 / 20).arg(w * 9 / 10).arg(h / 8);
    // The title goes in unescaped, so it must hold no XML markup and no %n markers: the last arg
    // call fills the lowest marker still present, which is %8 as long as the title brings none.
    const QString xml
        = QStringLiteral("<layout size=\"{%1, %2}\">\n"
                         "<layer type=\"graphic\" frame=\"{{0, 0}, {%1, %2}}\" zindex=\"0\"><filepath>%3</filepath>"
                         "<gravity>resizeAspectFill</gravity></layer>\n"
                         "<layer type=\"image\" frame=\"%4\" zindex=\"1\"><key>image1</key></layer>\n"
                         "<layer type=\"image\" frame=\"%5\" zindex=\"1\"><key>image2</key></layer>\n"
                         "<layer type=\"textbox\" frame=\"%6\" zindex=\"2\"><string>%7</string><font "
                         "size=\"%8\">HelveticaNeue-Bold</font>"
                         "<color>#FFFFFFFF</color><textAlignment>center</textAlignment>"
                         "<shadow blur=\"8\" color=\"#00000099\" offset=\"{4, 6}\">yes</shadow></layer>\n"
                         "</layout>\n")
              .arg(w)
              .arg(h)
              .arg(background, slot1, slot2, titleFrame, title)
              .arg(h / 12);
    return templatetest::VraxTree::write(path, xml.toUtf8());
}

} // namespace uitest
