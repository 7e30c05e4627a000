#pragma once

#include <QString>

#include <functional>

class DefaultsStore;

/// A template path owned by someone else (a capture session, a user-defaults
/// key) that a view may read and write, the way the screens hand their
/// stored template paths to the sidebar and the picker.
struct VraxPathBinding {
    std::function<QString()> read;
    std::function<void(const QString&)> write;

    /// The text stored under `key` in the user defaults.
    static VraxPathBinding userDefault(const QString& key, DefaultsStore& store);
};
