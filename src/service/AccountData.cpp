#include "service/AccountData.h"

#include "service/XMLFieldParser.h"

#include <algorithm>
#include <charconv>

namespace {

const QString kSet = QStringLiteral("set");

TemplateSet completedSet(const QMap<QString, QString>& keys)
{
    TemplateSet set;
    set.id = QUuid::createUuid();
    set.displayTitle = keys.value(QStringLiteral("displaytitle"));
    set.priority = AccountData::parsePriority(keys.value(QStringLiteral("priority")));
    set.bgLandscapeURL = keys.value(QStringLiteral("bglandscape"));
    set.bgPortraitURL = keys.value(QStringLiteral("bgportrait"));
    set.overlayLandscapeURL = keys.value(QStringLiteral("overlaylandscape"));
    set.overlayPortraitURL = keys.value(QStringLiteral("overlayportrait"));
    set.liveLandscapeURL = keys.value(QStringLiteral("livelandscape"));
    set.livePortraitURL = keys.value(QStringLiteral("liveportrait"));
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
    if (begin == end || *begin == '+' || (start == 1 && *begin == '-'))
        return 0;
    qint64 value = 0;
    const auto [where, error] = std::from_chars(begin, end, value, 10);
    if (error != std::errc() || where != end)
        return 0;
    return value;
}

AccountData AccountData::parse(const QByteArray& xml, bool* complete)
{
    AccountData account;
    QMap<QString, QString> setKeys;
    bool inSet = false;

    XMLFieldParser::Events events;
    events.started = [&](const QString& name) {
        if (name == kSet) {
            inSet = true;
            setKeys.clear();
        }
    };
    events.ended = [&](const QString& name, const QString& text) {
        if (name == kSet && inSet) {
            account.templateSets.append(completedSet(setKeys));
            inSet = false;
        } else if (text.isEmpty()) {
            return;
        } else if (inSet) {
            setKeys.insert(name, text);
        } else {
            account.fields.insert(name, text);
        }
    };
    const bool wellFormed = XMLFieldParser::read(xml, events, XMLFieldParser::Options{.readCDATA = true});
    if (complete)
        *complete = wellFormed;

    std::stable_sort(account.templateSets.begin(), account.templateSets.end(),
        [](const TemplateSet& a, const TemplateSet& b) { return a.priority < b.priority; });
    // Equal priorities would share one cache folder; later ones get their own.
    for (qsizetype i = 1, n = 2; i < account.templateSets.size(); ++i) {
        TemplateSet& set = account.templateSets[i];
        if (set.priority != account.templateSets[i - 1].priority) {
            n = 2;
            continue;
        }
        set.sharedPriorityFolder = TemplateSet::sharedFolderName(set.priority, static_cast<int>(n++));
    }
    return account;
}
