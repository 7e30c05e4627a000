#pragma once

#include "service/TemplateSet.h"

#include <QList>

class DefaultsStore;

/// The template sets of the last login in the user defaults: `SettingsKeys::templateSets`
/// holds a data value, the compact JSON array of the sets in the order saved.
/// The template tools read it back.
namespace TemplateSetStore {

/// Replaces the stored list and prints "[Templates] Saved N sets to UserDefaults".
void save(const QList<TemplateSet>& sets, DefaultsStore& defaults);
void save(const QList<TemplateSet>& sets);

/// The stored list; empty when none is stored, the value is no data value,
/// or any element is not a complete set (one bad element empties the list).
QList<TemplateSet> load(const DefaultsStore& defaults);
QList<TemplateSet> load();

} // namespace TemplateSetStore
