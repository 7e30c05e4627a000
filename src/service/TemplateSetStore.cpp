/*
 * Keeps a list of template sets as one JSON text under a single settings key and rebuilds it on
 * request. Each set is coded by its own toJson and fromJson, and the overloads without a store
 * argument pass on the shared one.
 */
#include "service/TemplateSetStore.h"

#include "foundation/DefaultsStore.h"
#include "foundation/StandardOutput.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace TemplateSetStore {

void save(const QList<TemplateSet>& sets, DefaultsStore& defaults)
{
    QJsonArray array;
    for (const TemplateSet& set : sets)
        array.append(set.toJson());
    // An empty list is written as "[]", so it still replaces an older one.
    defaults.set(SettingsKeys::templateSets, QJsonDocument(array).toJson(QJsonDocument::Compact));
    StandardOutput::printLine(QStringLiteral("[Templates] Saved %1 sets to UserDefaults").arg(sets.size()));
}

void save(const QList<TemplateSet>& sets)
{
    save(sets, DefaultsStore::shared());
}

QList<TemplateSet> load(const DefaultsStore& defaults)
{
    const auto bytes = defaults.find(SettingsKeys::templateSets);
    if (!bytes)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    // A JSON object at the top parses without error, so the array is asked for separately.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    QList<TemplateSet> sets;
    for (const QJsonValue& element : document.array()) {
        auto set = TemplateSet::fromJson(element);
        if (!set)
            return {};
        sets.append(*set);
    }
    return sets;
}

QList<TemplateSet> load()
{
    return load(DefaultsStore::shared());
}

} // namespace TemplateSetStore
