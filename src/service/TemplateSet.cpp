#include "service/TemplateSet.h"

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

} // namespace

QString TemplateSet::subfolder() const
{
    return QStringLiteral("template_") + QString::number(priority);
}

QVariantMap TemplateSet::toPropertyList() const
{
    QVariantMap map{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("priority"), priority},
    };
    for (const auto& [key, field] : kTextFields)
        map.insert(QLatin1String(key), this->*field);
    return map;
}

std::optional<TemplateSet> TemplateSet::fromPropertyList(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant id = map.value(QStringLiteral("id"));
    const QVariant priority = map.value(QStringLiteral("priority"));
    if (id.typeId() != QMetaType::QString || priority.typeId() != QMetaType::LongLong)
        return std::nullopt;
    TemplateSet set;
    const QString idText = id.toString();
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
    return set;
}
