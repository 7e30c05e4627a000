/*
 * Runs one byte string through the template, canvas and package parsers and then, if it is valid
 * UTF-8, through the serializer's layer edits. Being refused is a fine outcome; the checks apply
 * to input that was accepted. A broken check ends the process instead of failing a test, so it
 * works the same with or without a test framework. Nothing is kept between calls.
 */
#include "VraxReaderFuzzing.h"

#include "templates/VraxCanvasParser.h"
#include "templates/VraxPackageParser.h"
#include "templates/VraxSerializerEdits.h"
#include "templates/VraxTemplateParser.h"
#include "templates/VraxTemplateRenderer.h"

#include <QStringDecoder>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

} // namespace

void fuzzVraxReaders(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = QStringLiteral("/fuzz/input.xml");

    if (const auto t = VraxTemplateParser().parseData(bytes)) {
        // A layer needs at least one opening bracket of its own, so the count is an upper bound:
        // "<layout><layer/></layout>" has three brackets and one layer.
        if (qsizetype(t->layers.size()) > bytes.count('<'))
            broken("more layers than tags");
        // Refused before anything is allocated, so cheap to check here.
        if (t->size.width() > VraxTemplate::kMaxCanvasSide || t->size.height() > VraxTemplate::kMaxCanvasSide) {
            const auto image = VraxTemplateRenderer::render(*t);
            if (image || image.error().kind != VraxRenderError::Kind::canvasTooLarge)
                broken("oversized canvas not refused as too large");
        }
    }
    if (const auto c = VraxCanvasParser().parse(bytes, path); c && c->id != path)
        broken("canvas id");
    if (const auto p = VraxPackageParser().parse(bytes, path)) {
        for (const auto& canvas : p->canvases)
            if (canvas.id != path)
                broken("embedded canvas id");
    }

    // The serializer: an edit either lands and reads back, or is refused.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // The serializer works on text, and invalid bytes would already have been replaced while
    // decoding, so there is nothing faithful left to edit.
    if (decoder.hasError())
        return;
    namespace S = VraxTemplateSerializer;
    // The edits aim at fixed layer indexes 0, 1 and 2, whatever the input holds. The ampersand and
    // the outer blanks in the values below bring escaping and blank handling into play.
    const S::FrameEdits frames{{0, QRectF(1.5, 2, 30, 40)}};
    const S::FilepathEdits paths{{0, QStringLiteral("a&b.png")}};
    const S::ZindexEdits zindexes{{1, -3}};
    const S::TextboxEditMap boxes{{1, S::TextboxEdits{.string = QStringLiteral(" x "), .fontSize = 12}}};
    const S::StampEditMap stamps{{2, S::StampEdits{.prefixString = QStringLiteral("P: ")}}};
    for (const S::LayerEdits& edits : {S::LayerEdits{frames, {}, zindexes, {}, {}},
             S::LayerEdits{{}, paths, {}, {}, {}}, S::LayerEdits{{}, {}, {}, boxes, stamps}}) {
        const auto edited = S::applyLayerEdits(text, path, edits);
        if (!edited)
            continue;
        VraxTemplateParser before;
        VraxTemplateParser after;
        const auto a = before.parseText(text);
        const auto b = after.parseText(*edited);
        // An accepted edit on text that the parser refuses counts as broken too, not just a
        // changed number of layers.
        if (!a || !b || a->layers.size() != b->layers.size())
            broken("an accepted edit changed the layer list");
    }
}
