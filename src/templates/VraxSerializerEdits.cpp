/*
 * Writes edits of existing layers straight into the template's text, leaving alone what lies
 * outside the touched elements and attributes. applyLayerEdits parses the text, checks the edits
 * against the layers found, runs one stage for each sort of edit, then parses the result again and
 * compares the edited values with what was asked. Layers are addressed by index and their blocks
 * are searched for anew in each stage, so the number and order of layers must not change on the
 * way. A failure at any step returns an error in place of the text.
 */
#include "templates/VraxSerializerEdits.h"

#include "templates/VraxSerializerPrimitives.h"
#include "templates/VraxTemplateText.h"
#include "templates/VraxValueText.h"

namespace VraxTemplateSerializer {

namespace {

using BlockResult = std::expected<QString, QString>;
using Kind = VraxLayer::Kind;

SerializerError failure(SerializerError::Kind kind, std::int64_t index, QString detail, QString path = {})
{
    return SerializerError{kind, std::move(path), std::nullopt, 0, index, std::move(detail)};
}

// What the reader gives back for each value the serializer writes; an edit is
// applied when the re-read template holds exactly these.
double readBack(double value)
{
    // An edit is judged by its written form: 0.1 + 0.2 is written with 15 digits as 0.3, so the
    // template holds 0.3 and a comparison with the raw sum would fail. The fallback value is not
    // met for numbers that checkEdits has passed, as it asks the same parser first.
    return VraxValueText::number(formatVraxDouble(value)).value_or(0);
}
VraxColor readBack(const VraxColor& color)
{
    return VraxValueText::color(formatVraxColor(color)).value_or(VraxColor::opaqueBlack());
}
QRectF readBack(const QRectF& frame)
{
    // formatFrame rounds and normalizes, so an x of 10.6 is compared as 11, and a width of -50 at
    // x 100 as a width of 50 at x 50.
    return VraxValueText::rect(formatFrame(frame)).value_or(QRectF());
}
VraxShadowAttrs readBack(const VraxShadowAttrs& s)
{
    return {s.enabled, readBack(s.blur), readBack(s.color),
        QSizeF(readBack(s.offset.width()), readBack(s.offset.height()))};
}
VraxBorderAttrs readBack(const VraxBorderAttrs& b)
{
    return {b.enabled, b.clipsContent, readBack(b.color), readBack(b.width)};
}
VraxBackgroundAttrs readBack(const VraxBackgroundAttrs& b)
{
    return {b.enabled, readBack(b.color)};
}
// Names, keys, paths and alignments are written trimmed, as the reader reads them.
QString identifier(const QString& text)
{
    return VraxValueText::trimmed(text).toString();
}
// Compares the four numbers exactly, because the == of QRectF is a fuzzy comparison that lets
// small differences pass.
bool sameFrame(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

/// Collects the first value of an edit that the file cannot carry.
class Validator {
public:
    void text(const char* field, const std::optional<QString>& value)
    {
        if (value && !problem)
            if (const auto why = unwritableText(*value))
                problem = QStringLiteral("%1 %2").arg(QLatin1String(field), *why);
    }
    void number(const char* field, const std::optional<double>& value, bool positive = false)
    {
        if (!value || problem)
            return;
        // Puts the text that will be written to the reader's own parser, so that what is accepted
        // here is what can be read back. The form !(x > 0) refuses 0 and also holds for NaN, which
        // x <= 0 would not.
        if (!VraxValueText::number(formatVraxDouble(*value)) || (positive && !(*value > 0)))
            problem = QStringLiteral("%1 %2 is not a finite number%3 of at most 1e9 in magnitude")
                          .arg(QLatin1String(field), formatVraxDouble(*value),
                              positive ? QStringLiteral(" above 0") : QString());
    }
    void color(const char* field, const std::optional<VraxColor>& value)
    {
        if (!value || problem)
            return;
        for (const double c : value->components())
            if (!std::isfinite(c))
                problem = QStringLiteral("%1 has a component that is not a finite number").arg(QLatin1String(field));
    }
    void frame(const QRectF& r)
    {
        // The far edges are tested as well as the sides: an x of 9e8 and a width of 9e8 each stay
        // below 1e9, but their right edge lies at 1.8e9.
        for (const double v : {r.x(), r.y(), r.width(), r.height(), r.x() + r.width(), r.y() + r.height()})
            number("frame", v);
    }
    template <class Edits>
    void styled(const Edits& e)
    {
        text("fontName", e.fontName);
        number("fontSize", e.fontSize, true);
        color("color", e.color);
        text("textAlignment", e.textAlignment);
        number("rotation", e.rotation);
        // The values of a disabled shadow, border or background are checked too, since the element
        // is written with them whatever its flag says.
        if (e.shadow) {
            number("shadow blur", e.shadow->blur);
            number("shadow offset", e.shadow->offset.width());
            number("shadow offset", e.shadow->offset.height());
            color("shadow color", e.shadow->color);
        }
        if (e.border) {
            number("border width", e.border->width);
            color("border color", e.border->color);
        }
        if (e.background)
            color("background color", e.background->color);
    }
    std::optional<QString> problem;
};

// Turns the empty optional of the text primitives into the name of the field that could not be
// placed, which runStage then puts into its error as the detail.
BlockResult fieldResult(std::optional<QString> block, const char* field)
{
    if (!block)
        return std::unexpected(QString::fromLatin1(field));
    return std::move(*block);
}

// A free text element, replaced whole or added as the layer's last child.
BlockResult setText(const QString& block, QStringView name, const QString& value, const char* field)
{
    // The start tag is replaced along with the content, because formatTextElement decides for each
    // value whether the tag needs xml:space. An old tag kept in place could be wrong for the new
    // text.
    return fieldResult(replaceOrInsertWholeElement(block, name, formatTextElement(name, value)), field);
}

// A value element: its content replaced, else a new element.
BlockResult setValue(const QString& block, QStringView name, QStringView content, const char* field)
{
    // The content goes in without escaping, so callers must pass text that holds no markup
    // characters; here that is a formatted number or color, or yes or no. Free text belongs in
    // setText.
    auto replaced = tryReplaceElementContent(block, name, content);
    if (!replaced)
        replaced = insertElementBeforeLayerClose(block, name, content);
    return fieldResult(std::move(replaced), field);
}

// Runs the edits of one record in order, each on the block the last one left;
// the first that cannot be placed ends the chain with its field's name.
class EditChain {
public:
    explicit EditChain(QString block)
        : m_block(std::move(block))
    {
    }
    template <class Value, class Edit>
    void apply(const std::optional<Value>& value, Edit edit)
    {
        // An absent value means that the field stays as it is. An empty string that is present is
        // still an edit and is written.
        if (value && m_block)
            m_block = edit(*m_block, *value);
    }
    // Callable on an rvalue only, since it moves the block out and leaves the chain spent.
    BlockResult result() && { return std::move(m_block); }

private:
    BlockResult m_block;
};

// The fields text boxes and stamps share, in the order both apply them.
template <class Edits>
BlockResult applyStyle(const Edits& e, BlockResult block)
{
    // The block may already be the error of the edits that came before the style, which then goes
    // back to the caller unchanged.
    if (!block)
        return block;
    EditChain chain(std::move(*block));
    chain.apply(e.fontName, [](const QString& b, const QString& name) {
        // replaceFontName and insertElementBeforeLayerClose both put their text in as it stands,
        // so the name is trimmed and escaped once here for whichever of them is used.
        const QString escaped = escapeXMLText(identifier(name));
        auto replaced = replaceFontName(b, escaped);
        if (!replaced)
            replaced = insertElementBeforeLayerClose(b, u"font", escaped);
        return fieldResult(std::move(replaced), "fontName");
    });
    // When the record also sets a name, the step above has already made sure of a font element.
    // The Helvetica fallback is therefore reached only for a size that comes alone, and a size of
    // 12 then adds a font element with size 12 and that name.
    chain.apply(e.fontSize, [](const QString& b, double size) {
        auto sized = replaceOrInsertFontSize(b, size);
        if (!sized) // no font element yet: the reader's default name, now with a size
            sized = replaceOrInsertWholeElement(
                b, u"font", QStringLiteral("<font size=\"%1\">Helvetica</font>").arg(formatVraxDouble(size)));
        return fieldResult(std::move(sized), "fontSize");
    });
    chain.apply(e.color,
        [](const QString& b, const VraxColor& c) { return setValue(b, u"color", formatVraxColor(c), "color"); });
    chain.apply(e.textAlignment, [](const QString& b, const QString& a) {
        return setText(b, u"textAlignment", identifier(a), "textAlignment");
    });
    chain.apply(e.rotation,
        [](const QString& b, double r) { return setValue(b, u"rotation", formatVraxDouble(r), "rotation"); });
    BlockResult styled = std::move(chain).result();
    if (!styled)
        return styled;
    // The three decorations are placed by one call that does not tell which of them failed, so the
    // error names them together.
    return fieldResult(applyDecorations(e.shadow, e.border, e.background, *styled), "decorations");
}

// Looks only at the fields the record sets and names the first that differs, or none. Names and
// alignments are compared trimmed, numbers and colors after a round trip through their written
// form; comparing the raw values would report edits as missing that were written correctly.
template <class Layer, class Edits>
std::optional<QString> styleMismatch(const Layer& l, const Edits& e)
{
    if (e.fontName && l.fontName != identifier(*e.fontName))
        return QStringLiteral("fontName");
    if (e.fontSize && l.fontSize != readBack(*e.fontSize))
        return QStringLiteral("fontSize");
    if (e.color && !(l.color == readBack(*e.color)))
        return QStringLiteral("color");
    if (e.textAlignment && l.textAlignment != identifier(*e.textAlignment))
        return QStringLiteral("textAlignment");
    if (e.rotation && l.rotation != readBack(*e.rotation))
        return QStringLiteral("rotation");
    if (e.shadow && !(l.shadow == std::optional(readBack(*e.shadow))))
        return QStringLiteral("shadow");
    if (e.border && !(l.border == std::optional(readBack(*e.border))))
        return QStringLiteral("border");
    if (e.background && !(l.background == std::optional(readBack(*e.background))))
        return QStringLiteral("background");
    return std::nullopt;
}

std::optional<QString> mismatch(const VraxLayer& layer, const TextboxEdits& e)
{
    const auto* l = layer.as<VraxTextboxLayer>();
    if (!l)
        return QStringLiteral("the text box");
    // Free text is compared exactly, with its blanks, unlike names and keys. That is why setText
    // is given the string untrimmed.
    if (e.string && l->string != *e.string)
        return QStringLiteral("string");
    return styleMismatch(*l, e);
}

std::optional<QString> mismatch(const VraxLayer& layer, const StampEdits& e)
{
    const auto* l = layer.as<VraxStampLayer>();
    if (!l)
        return QStringLiteral("the stamp");
    if (e.key && l->key != identifier(*e.key))
        return QStringLiteral("key");
    if (e.stringFormat && l->stringFormat != *e.stringFormat)
        return QStringLiteral("stringFormat");
    if (e.prefixString && l->prefixString != *e.prefixString)
        return QStringLiteral("prefixString");
    if (e.hideExtension && l->hideExtension != *e.hideExtension)
        return QStringLiteral("hideExtension");
    if (e.hideImageNumber && l->hideImageNumber != *e.hideImageNumber)
        return QStringLiteral("hideImageNumber");
    return styleMismatch(*l, e);
}

// Covers the same three kinds that checkEdits admits for a file-path edit, so a further kind with
// a path has to be added in both places. For other kinds the result is empty, which equals no
// path, and verify would report the edit as not applied.
std::optional<QString> filepathOf(const VraxLayer& layer)
{
    if (const auto* g = layer.as<VraxGraphicLayer>())
        return g->filepath;
    if (const auto* i = layer.as<VraxImageLayer>())
        return i->filepath;
    if (const auto* n = layer.as<VraxNodeLayer>())
        return n->filepath;
    return std::nullopt;
}

// Relies on the map being sorted by key: the first entry has the lowest index and, in largestKey,
// the last entry the highest.
template <class Map>
std::optional<int> smallestKey(const Map& m)
{
    return m.empty() ? std::nullopt : std::optional(m.begin()->first);
}
template <class Map>
std::optional<int> largestKey(const Map& m)
{
    return m.empty() ? std::nullopt : std::optional(m.rbegin()->first);
}

// Every check that can refuse the edits before any text changes.
Result<void> checkEdits(const LayerEdits& e, const VraxTemplate& layers)
{
    using K = SerializerError::Kind;
    const std::int64_t count = std::int64_t(layers.layers.size());
    // Testing the lowest and the highest key of each map covers the keys between them. This must
    // come before the loops below, which use the keys to index the layers without a check of their
    // own.
    for (const auto key : {smallestKey(e.filepaths), smallestKey(e.zindexes), smallestKey(e.frames),
             smallestKey(e.textboxes), smallestKey(e.stamps)})
        if (key && *key < 0)
            return std::unexpected(failure(K::invalidIndex, *key, {}));
    // With 3 layers the valid keys are 0 to 2, so a key of 3 is refused and the error carries both
    // the count and the key.
    for (const auto key : {largestKey(e.filepaths), largestKey(e.zindexes), largestKey(e.frames),
             largestKey(e.textboxes), largestKey(e.stamps)})
        if (key && *key >= count)
            return std::unexpected(SerializerError{K::layerCountMismatch, {}, std::nullopt, count, *key, {}});

    const auto kindOf = [&](int i) { return layers.layers[size_t(i)].kind(); };
    const auto wrongKind = [&](int i, const QString& edit) {
        return std::unexpected(failure(K::layerKindMismatch, i,
            QStringLiteral("it is a %1 layer, which %2 does not apply to").arg(toRaw(kindOf(i)), edit)));
    };
    const auto invalid
        = [&](int i, const Validator& v) { return std::unexpected(failure(K::invalidValue, i, *v.problem)); };

    for (const auto& [i, path] : e.filepaths) {
        if (kindOf(i) != Kind::graphic && kindOf(i) != Kind::image && kindOf(i) != Kind::node)
            return wrongKind(i, QStringLiteral("a file-path edit"));
        Validator v;
        v.text("filepath", path);
        if (v.problem)
            return invalid(i, v);
    }
    // Every kind of layer may be given a frame, so only the numbers are tested. The z-indexes have
    // no loop at all: they too apply to every kind, and an integer always has a written form.
    for (const auto& [i, frame] : e.frames) {
        Validator v;
        v.frame(frame);
        if (v.problem)
            return invalid(i, v);
    }
    for (const auto& [i, edits] : e.textboxes) {
        if (kindOf(i) != Kind::textbox)
            return wrongKind(i, QStringLiteral("a text-box edit"));
        Validator v;
        v.text("string", edits.string);
        v.styled(edits);
        if (v.problem)
            return invalid(i, v);
    }
    for (const auto& [i, edits] : e.stamps) {
        if (kindOf(i) != Kind::stamp)
            return wrongKind(i, QStringLiteral("a stamp edit"));
        // The two hide flags are left out, as a bool can only become yes or no.
        Validator v;
        v.text("key", edits.key);
        v.text("stringFormat", edits.stringFormat);
        v.text("prefixString", edits.prefixString);
        v.styled(edits);
        if (v.problem)
            return invalid(i, v);
    }
    return {};
}

// Runs one stage: blocks matched in the text as it stands, edited from the
// last to the first so that earlier positions stay valid.
template <class Map, class Edit>
Result<void> runStage(QString& text, std::size_t count, const Map& map, Edit edit)
{
    if (map.empty())
        return {};
    // The search in the text must find as many blocks as the parser found layers, or else an index
    // could mean one layer to the parser and another block here. Searching again in each stage is
    // needed because the stage before may have moved the positions.
    const auto blocks = VraxTemplateText::findLayerBlocks(text);
    if (blocks.size() != count)
        return std::unexpected(
            failure(SerializerError::Kind::editNotApplied, map.rbegin()->first, QStringLiteral("the layer elements")));
    // Say block 0 spans 10 to 50 and block 1 spans 60 to 100. Lengthening block 1 by 5 leaves 10
    // to 50 correct, whereas lengthening block 0 first would move the start of block 1 to 65 and
    // make its stored position wrong.
    for (auto it = map.rbegin(); it != map.rend(); ++it) {
        const VraxLayerBlock& b = blocks[size_t(it->first)];
        const BlockResult edited = edit(QStringView(text).mid(b.start, b.end - b.start).toString(), it->second);
        if (!edited)
            return std::unexpected(failure(SerializerError::Kind::editNotApplied, it->first, edited.error()));
        text.replace(b.start, b.end - b.start, *edited);
    }
    return {};
}

// The edited text must read back as a template with the same layers and
// every edited value in place.
Result<void> verify(const QString& text, const QString& path, const LayerEdits& e, std::size_t count)
{
    using K = SerializerError::Kind;
    // The reader's own message is dropped, since a result that no longer parses is reported as an
    // edit that was not applied. The index is -1 because the failure cannot be put down to one
    // layer.
    auto after = VraxTemplateText::checkLayers(text, path);
    if (!after)
        return std::unexpected(failure(K::editNotApplied, -1, QStringLiteral("the layer elements"), path));
    if (after->layers.size() != count)
        return std::unexpected(failure(K::editNotApplied, -1, QStringLiteral("the layer elements"), path));
    // The keys are in range for this list too: checkEdits held them below the old count, and the
    // new count has just been found equal to it.
    const auto& layers = after->layers;
    const auto notApplied
        = [](int i, QString field) { return std::unexpected(failure(K::editNotApplied, i, std::move(field))); };

    for (const auto& [i, p] : e.filepaths)
        if (filepathOf(layers[size_t(i)]) != identifier(p))
            return notApplied(i, QStringLiteral("filepath"));
    for (const auto& [i, z] : e.zindexes)
        if (layers[size_t(i)].zindex() != z)
            return notApplied(i, QStringLiteral("zindex"));
    for (const auto& [i, f] : e.frames)
        if (!sameFrame(layers[size_t(i)].frame(), readBack(f)))
            return notApplied(i, QStringLiteral("frame"));
    for (const auto& [i, edits] : e.textboxes)
        if (const auto field = mismatch(layers[size_t(i)], edits))
            return notApplied(i, *field);
    for (const auto& [i, edits] : e.stamps)
        if (const auto field = mismatch(layers[size_t(i)], edits))
            return notApplied(i, *field);
    return {};
}

} // namespace

std::optional<QString> unwritableText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A proper surrogate pair stands for one character above U+FFFF, which XML allows, so both
        // halves are passed over. A half on its own goes on to the test below, falls into the gap
        // between D7FF and E000, and is refused.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        // Tab, line feed and carriage return are the only control characters below 0x20 that pass.
        // A character with the code 1 is reported as U+0001, padded to four digits.
        const bool allowed
            = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
        if (!allowed)
            return QStringLiteral("holds the character U+%1, which XML cannot carry")
                .arg(QString::number(int(c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    return std::nullopt;
}

// Does not check the values itself. applyLayerEdits has run checkEdits by the time it calls this,
// so a direct caller must have made sure that the texts can be written and the numbers are in
// range.
BlockResult applyTextboxEdits(const TextboxEdits& e, QStringView block)
{
    EditChain chain(block.toString());
    chain.apply(e.string, [](const QString& b, const QString& t) { return setText(b, u"string", t, "string"); });
    return applyStyle(e, std::move(chain).result());
}

BlockResult applyStampEdits(const StampEdits& e, QStringView block)
{
    const auto flag = [](bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); };
    EditChain chain(block.toString());
    chain.apply(e.key, [](const QString& b, const QString& k) { return setText(b, u"key", identifier(k), "key"); });
    // The format is stored in an element named string, while errors use the record's own name for
    // it, stringFormat.
    chain.apply(
        e.stringFormat, [](const QString& b, const QString& f) { return setText(b, u"string", f, "stringFormat"); });
    chain.apply(e.prefixString,
        [](const QString& b, const QString& p) { return setText(b, u"prefixString", p, "prefixString"); });
    chain.apply(e.hideExtension,
        [&](const QString& b, bool on) { return setValue(b, u"hideExtension", flag(on), "hideExtension"); });
    chain.apply(e.hideImageNumber,
        [&](const QString& b, bool on) { return setValue(b, u"hideImageNumber", flag(on), "hideImageNumber"); });
    return applyStyle(e, std::move(chain).result());
}

Result<QString> applyLayerEdits(const QString& text, const QString& path, const LayerEdits& e)
{
    // The layers as they stand give the count and the kinds that the checks need. If the text does
    // not parse, the reader's error is passed on as it is and nothing is edited.
    auto before = VraxTemplateText::checkLayers(text, path);
    if (!before)
        return std::unexpected(before.error());
    if (auto checked = checkEdits(e, *before); !checked)
        return std::unexpected(checked.error());
    const std::size_t count = before->layers.size();

    // The stages work on this copy, so one that fails after others have succeeded leaves no
    // half-edited text with the caller.
    QString out = text;
    Result<void> done = runStage(out, count, e.filepaths,
        [](const QString& block, const QString& p) { return setText(block, u"filepath", identifier(p), "filepath"); });
    // The z-index and the frame are attributes of the layer's start tag, unlike paths, texts and
    // styles, which are child elements. Each stage from here on runs only if those before it
    // succeeded, so the first error is the one returned.
    if (done)
        done = runStage(out, count, e.zindexes, [](const QString& block, std::int64_t z) {
            return fieldResult(setLayerAttribute(block, u"zindex", QString::number(z)), "zindex");
        });
    if (done)
        done = runStage(out, count, e.frames, [](const QString& block, const QRectF& f) {
            return fieldResult(setLayerAttribute(block, u"frame", formatFrame(f)), "frame");
        });
    if (done)
        done = runStage(out, count, e.textboxes,
            [](const QString& block, const TextboxEdits& t) { return applyTextboxEdits(t, block); });
    if (done)
        done = runStage(out, count, e.stamps,
            [](const QString& block, const StampEdits& st) { return applyStampEdits(st, block); });
    if (!done)
        return std::unexpected(done.error());
    // A stage that reports success has only placed its text somewhere in the block. This second
    // reading shows whether the reader takes the value from that place, and without it an edit
    // with no effect would be returned as done.
    if (auto verified = verify(out, path, e, count); !verified)
        return std::unexpected(verified.error());
    return out;
}

} // namespace VraxTemplateSerializer
