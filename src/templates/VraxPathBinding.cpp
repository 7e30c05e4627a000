/*
 * Ties a reader and a writer to one key of a DefaultsStore, which both hold by reference, so the
 * store must outlive the binding.
 */
#include "templates/VraxPathBinding.h"

#include "foundation/DefaultsStore.h"

VraxPathBinding VraxPathBinding::userDefault(const QString& key, DefaultsStore& store)
{
    return VraxPathBinding{[key, &store] { return store.stringValue(key); },
        [key, &store](const QString& path) { store.setValue(key, path); }};
}
