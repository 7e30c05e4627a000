#pragma once

#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsFormSection.h"

class AppSettingsStore;
class EventProfileStore;
class ProfileListModel;
class ProfileListView;
class ThemeManager;

/// "Event Profiles": the saved snapshots of all settings, listed, saved,
/// applied, overwritten, shared and deleted. With the brand theme the rows
/// are drawn on a translucent white.
class EventProfilesSection final : public SettingsFormSection {
    Q_OBJECT
public:
    EventProfilesSection(EventProfileStore& profiles, AppSettingsStore& settings, ThemeManager& themes,
        ui::settings::RevealFiles share = {}, QWidget* parent = nullptr);

private:
    void applyTheme();

    ThemeManager& m_themes;
    ProfileListModel* m_model;
    ProfileListView* m_list;
};
