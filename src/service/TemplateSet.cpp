/*
 * Codes a template set as a variant map or as JSON and back, and finds its cache folder and image
 * addresses. Both codings run through the property list functions, so keys and checks exist once,
 * and the tables of member pointers let writing, reading and comparing walk the fields in loops.
 * Reading gives a whole set or none, except that a folder name of the wrong form is dropped and
 * the set kept.
 */
#include "service/TemplateSet.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <utility>

namespace {

// The text fields with their coding keys, in declaration order.
constexpr std::pair<const char*, QString TemplateSet::*> kTextFields[] = {
    {"displayTitle", &TemplateSet::displayTitle},
    {"bgLandscapeURL", &TemplateSet::bgLandscapeURL},
    {"bgPortraitURL", &TemplateSet::bgPortraitURL},
    {"overlayLandscapeURL", &TemplateSet::overlayLandscapeURL},
    {"overlayPortraitURL", &TemplateSet::overlayPortraitURL},
    {"liveLandscapeURL", &TemplateSet::liveLandscapeURL},
    {"livePortraitURL", &TemplateSet::livePortraitURL},
};

// The URL fields in the order of the image keys.
constexpr QString TemplateSet::*kUrlFields[]
    = {&TemplateSet::bgLandscapeURL, &TemplateSet::bgPortraitURL, &TemplateSet::overlayLandscapeURL,
        &TemplateSet::overlayPortraitURL, &TemplateSet::liveLandscapeURL, &TemplateSet::livePortraitURL};

const QString kSubfolderKey = QStringLiteral("subfolder");

} // namespace

QString TemplateSet::subfolder() const
{
    if (!sharedPriorityFolder.isEmpty())
        return sharedPriorityFolder;
    return QStringLiteral("template_") + QString::number(priority);
}

// Priority 3 and n 2 give "template_3_2". The pattern in fromPropertyList has to accept this form,
// so change both together.
QString TemplateSet::sharedFolderName(qint64 priority, int n)
{
    return QStringLiteral("template_%1_%2").arg(priority).arg(n);
}

QString TemplateSet::url(const QString& key) const
{
    // imageKeys and kUrlFields are matched by position alone: "overlaylandscape" at index 2 gives
    // overlayLandscapeURL. Reordering one without the other returns wrong addresses.
    for (size_t i = 0; i < imageKeys.size(); ++i) {
        if (imageKeys[i] == key)
            return this->*kUrlFields[i];
    }
    return {};
}

bool TemplateSet::hasSameURLs(const TemplateSet& other) const
{
    for (const auto field : kUrlFields) {
        if (this->*field != other.*field)
            return false;
    }
    return true;
}

QVariantMap TemplateSet::toPropertyList() const
{
    QVariantMap map{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("priority"), priority},
    };
    for (const auto& [key, field] : kTextFields)
        map.insert(QLatin1String(key), this->*field);
    if (!sharedPriorityFolder.isEmpty())
        map.insert(kSubfolderKey, sharedPriorityFolder);
    return map;
}

std::optional<TemplateSet> TemplateSet::fromPropertyList(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant id = map.value(QStringLiteral("id"));
    const QVariant priority = map.value(QStringLiteral("priority"));
    // A missing key yields an invalid variant and fails here like a wrong type. The priority has
    // to be held as a qint64; an int is refused.
    if (id.typeId() != QMetaType::QString || priority.typeId() != QMetaType::LongLong)
        return std::nullopt;
    TemplateSet set;
    const QString idText = id.toString();
    // The 36-character test below also refuses the form in braces, which fromString accepts.
    set.id = QUuid::fromString(idText);
    // A null UUID is a valid value, but only when the text says so.
    if (idText.size() != 36 || (set.id.isNull() && idText != QUuid().toString(QUuid::WithoutBraces)))
        return std::nullopt;
    set.priority = priority.toLongLong();
    for (const auto& [key, field] : kTextFields) {
        const QVariant text = map.value(QLatin1String(key));
        if (text.typeId() != QMetaType::QString)
            return std::nullopt;
        set.*field = text.toString();
    }
    // Only a name this code gives out: a stored record never names a folder elsewhere.
    const QString folder = map.value(kSubfolderKey).toString();
    // The optional minus sign and up to 19 digits cover every qint64 priority. "template_-5_2"
    // passes; "template_3" and any name with a slash do not.
    static const QRegularExpression shared(QStringLiteral("^template_-?[0-9]{1,19}_[0-9]{1,9}$"));
    if (map.value(kSubfolderKey).typeId() == QMetaType::QString && shared.match(folder).hasMatch())
        set.sharedPriorityFolder = folder;
    return set;
}

QJsonObject TemplateSet::toJson() const
{
    return QJsonObject::fromVariantMap(toPropertyList());
}

std::optional<TemplateSet> TemplateSet::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    // A whole JSON number becomes a qint64 here, as the priority check needs; 3.5 becomes a double
    // and is refused.
    return fromPropertyList(value.toObject().toVariantMap());
}
