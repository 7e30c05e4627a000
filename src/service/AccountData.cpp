/*
 * Turns a login answer into account fields and sorted template sets. The parser's callbacks note
 * only where each text lies, and one flag decides whether it belongs to the open set or to the
 * account. Sets become strings at their end tag, account fields after the read. Sorting comes
 * next, and cache folders are given out last because that step relies on the order.
 */
#include "service/AccountData.h"

#include "service/XMLFieldParser.h"

#include <algorithm>
#include <charconv>

namespace {

const QString kSet = QStringLiteral("set");

TemplateSet completedSet(const QMap<QString, XMLFieldParser::Span>& keys, const QString& characters)
{
    // The spans mean nothing without the text they were taken from, so `characters` must be the
    // string the parser is filling.
    const auto text = [&](const char* key) { return keys.value(QLatin1String(key)).in(characters); };
    TemplateSet set;
    set.id = QUuid::createUuid();
    set.displayTitle = text("displaytitle");
    set.priority = AccountData::parsePriority(text("priority"));
    set.bgLandscapeURL = text("bglandscape");
    set.bgPortraitURL = text("bgportrait");
    set.overlayLandscapeURL = text("overlaylandscape");
    set.overlayPortraitURL = text("overlayportrait");
    set.liveLandscapeURL = text("livelandscape");
    set.livePortraitURL = text("liveportrait");
    return set;
}

} // namespace

bool AccountData::useTemplateCompositing() const
{
    const auto value = fields.constFind(QStringLiteral("template"));
    return value != fields.constEnd() && value->toLower() == QLatin1String("true");
}

qint64 AccountData::parsePriority(const QString& text)
{
    QByteArray ascii = text.toLatin1();
    if (text.isEmpty() || ascii.size() != text.size())
        return 0;
    qsizetype start = 0;
    if (ascii.startsWith('+'))
        start = 1; // from_chars takes "-" but not "+"
    const char* begin = ascii.constData() + start;
    const char* end = ascii.constData() + ascii.size();
    // Without the sign checks "+-5" would be read as -5 once the plus is skipped. A lone "+"
    // leaves nothing to read and gives 0.
    if (begin == end || *begin == '+' || (start == 1 && *begin == '-'))
        return 0;
    qint64 value = 0;
    const auto [where, error] = std::from_chars(begin, end, value, 10);
    // The number must reach the end of the text: "12a" gives 0, not 12. A value beyond 64 bits
    // gives 0 as well and is not clamped.
    if (error != std::errc() || where != end)
        return 0;
    return value;
}

AccountData AccountData::parse(const QByteArray& xml, bool* complete)
{
    AccountData account;
    // Ranges of the text, made into strings once the set or the document is
    // read: copying at every end tag grows with the square of the document.
    QString characters;
    QMap<QString, XMLFieldParser::Span> fields;
    QMap<QString, XMLFieldParser::Span> setKeys;
    bool inSet = false;

    XMLFieldParser::Events events;
    events.started = [&](const QString& name) {
        if (name == kSet) {
            inSet = true;
            // Starts afresh, so a set that lacks a key does not inherit it from the set before.
            setKeys.clear();
        }
    };
    events.ended = [&](const QString& name, XMLFieldParser::Span text) {
        // Comes before the test for empty text, since a set counts even when its own element has
        // no text.
        if (name == kSet && inSet) {
            account.templateSets.append(completedSet(setKeys, characters));
            inSet = false;
        } else if (text.isEmpty()) {
            return;
        } else if (inSet) {
            setKeys.insert(name, text);
        } else {
            fields.insert(name, text);
        }
    };
    const bool wellFormed = XMLFieldParser::read(xml, events, XMLFieldParser::Options{.readCDATA = true}, characters);
    account.fields = XMLFieldParser::texts(fields, characters);
    if (complete)
        *complete = wellFormed;

    // Must run before the loop below, which compares neighbours only and so needs equal priorities
    // side by side.
    std::stable_sort(account.templateSets.begin(), account.templateSets.end(),
        [](const TemplateSet& a, const TemplateSet& b) { return a.priority < b.priority; });
    // Equal priorities would share one cache folder; later ones get their own.
    for (qsizetype i = 1, n = 2; i < account.templateSets.size(); ++i) {
        TemplateSet& set = account.templateSets[i];
        // With priorities 1, 1, 1, 2 the first set keeps its folder name unset, the second and
        // third get numbers 2 and 3, and the fourth resets the count.
        if (set.priority != account.templateSets[i - 1].priority) {
            n = 2;
            continue;
        }
        set.sharedPriorityFolder = TemplateSet::sharedFolderName(set.priority, static_cast<int>(n++));
    }
    return account;
}
