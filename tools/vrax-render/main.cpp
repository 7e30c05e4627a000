// vrax-render TEMPLATE.xml OUT.png [--slot KEY=IMAGE ...]
//
// Renders one VRAX template with the program's renderer, image slots filled
// from the given picture files and stamps without a stamp context, and writes
// the picture as PNG. Exits 1 with one line on standard error when the
// template, a slot picture or the output cannot be read, rendered or written.
#include "common/ToolSupport.h"
#include "templates/VraxTemplateParser.h"
#include "templates/VraxTemplateRenderer.h"

#include <QGuiApplication>
#include <QImageWriter>

namespace {

constexpr const char* kUsage = "usage: vrax-render TEMPLATE.xml OUT.png [--slot KEY=IMAGE ...]";

int fail(const QString& message, int code = 1)
{
    return ToolSupport::fail("vrax-render", message, code);
}

} // namespace

int main(int argc, char** argv)
{
    // Text needs a GUI application, never a screen.
    ToolSupport::prepare();
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2 || (args.size() - 2) % 2 != 0)
        return fail(QString::fromLatin1(kUsage), 2);

    VraxTemplateRenderer::Sources sources;
    for (qsizetype i = 2; i < args.size(); i += 2) {
        const qsizetype eq = args.at(i + 1).indexOf(QLatin1Char('='));
        if (args.at(i) != QLatin1String("--slot") || eq <= 0)
            return fail(QString::fromLatin1(kUsage), 2);
        const QString key = args.at(i + 1).left(eq);
        const QString file = args.at(i + 1).mid(eq + 1);
        const std::optional<QImage> photo = ToolSupport::readPicture(file);
        if (!photo)
            return fail(QStringLiteral("cannot read the picture for slot %1: %2").arg(key, file));
        sources.insert(key, *photo);
    }

    const QString templatePath = args.at(0);
    auto parsed = VraxTemplateParser().parse(templatePath);
    if (!parsed)
        return fail(templatePath + QStringLiteral(": ") + parsed.error().message());
    const auto image = VraxTemplateRenderer::render(*parsed, sources);
    if (!image)
        return fail(templatePath + QStringLiteral(": ") + image.error().message());

    QImageWriter writer(args.at(1), "png");
    if (!writer.write(*image))
        return fail(args.at(1) + QStringLiteral(": ") + writer.errorString());
    return 0;
}
