/*
 * Maps a layer to the texts and colour of its list row. Symbol, tint and type label come from one
 * table indexed by the layer's kind, while the two summaries test the record types in turn and
 * read the fields of the one that is held.
 */
#include "templates/VraxLayerDescriptions.h"

namespace VraxLayerDescriptions {

namespace {

struct KindLook {
    const char* symbol;
    QRgb tint;
    const char* typeLabel;
};

// In the order of VraxLayer::Kind; the tints are the desktop's standard named colours.
constexpr KindLook kLooks[] = {
    {"photo.fill", 0xFF007AFF, "Graphic"},
    {"rectangle.dashed", 0xFFFF9500, "Image slot"},
    {"textformat", 0xFF34C759, "Textbox"},
    {"square.stack.3d.up", 0xFFAF52DE, "Node"},
    {"calendar.badge.clock", 0xFFFF2D55, "Stamp"},
};

const KindLook& look(const VraxLayer& layer)
{
    // The kind is the index of the record in the layer's variant, so the table's rows must keep
    // the order of both the enum and the variant.
    return kLooks[static_cast<std::size_t>(layer.kind())];
}

QString fileSummary(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("(no filepath)") : lastPathComponent(path);
}

} // namespace

QString symbol(const VraxLayer& layer)
{
    return QString::fromLatin1(look(layer).symbol);
}

QColor tint(const VraxLayer& layer)
{
    return QColor::fromRgba(look(layer).tint);
}

QString typeLabel(const VraxLayer& layer)
{
    return QString::fromLatin1(look(layer).typeLabel);
}

QString shortSummary(const VraxLayer& layer)
{
    if (const auto* g = layer.as<VraxGraphicLayer>())
        return fileSummary(g->filepath);
    if (const auto* i = layer.as<VraxImageLayer>())
        return i->key.isEmpty() ? QStringLiteral("(no key)") : QStringLiteral("key: ") + i->key;
    if (const auto* t = layer.as<VraxTextboxLayer>())
        return t->string.isEmpty() ? QStringLiteral("(empty)") : t->string;
    if (const auto* n = layer.as<VraxNodeLayer>())
        return fileSummary(n->filepath);
    // The four other record types have returned above, so as() cannot be null here; a new record
    // type needs its own branch before this line.
    const auto& s = *layer.as<VraxStampLayer>();
    if (s.key.isEmpty())
        return QStringLiteral("(stamp)");
    return s.stringFormat.isEmpty() ? s.key : s.key + u':' + s.stringFormat;
}

QString detailSummary(const VraxLayer& layer)
{
    if (const auto* g = layer.as<VraxGraphicLayer>())
        return g->filepath;
    if (const auto* i = layer.as<VraxImageLayer>())
        return i->filepath;
    if (const auto* t = layer.as<VraxTextboxLayer>())
        return t->string;
    if (const auto* n = layer.as<VraxNodeLayer>())
        return n->filepath;
    const auto& s = *layer.as<VraxStampLayer>();
    return s.stringFormat.isEmpty() ? s.key : s.key + QStringLiteral(" \u00B7 ") + s.stringFormat;
}

QRectF frame(const VraxLayer& layer)
{
    return layer.frame();
}

QString lastPathComponent(const QString& path)
{
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == u'/')
        --end;
    if (end == 0)
        return path.isEmpty() ? QString() : QStringLiteral("/");
    // Searching from end - 1 skips the trailing slashes: "a/b//" has end 3 and slash 1, which
    // gives "b". With no slash the result is -1 and the text starts at 0.
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

} // namespace VraxLayerDescriptions
