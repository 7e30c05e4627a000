/*
 * Joins a store of saved settings snapshots to a list view inside one settings section. The model
 * gets two callbacks, one that captures the present settings and one that writes a chosen profile
 * back into them. Both hold the settings store by reference, so that store must outlive the
 * section, which owns the model. The list sits in a plain row and so shows whenever the section
 * does.
 */
#include "ui/settings/EventProfilesSection.h"

#include "presentation/AppSettingsStore.h"
#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "profiles/EventProfile.h"
#include "profiles/ProfileListModel.h"
#include "ui/profiles/ProfileListView.h"

EventProfilesSection::EventProfilesSection(EventProfileStore& profiles, AppSettingsStore& settings,
    ThemeManager& themes, ui::settings::RevealFiles share, QWidget* parent)
    : SettingsFormSection(settingsSection(SettingsSectionId::eventProfiles), parent)
    , m_themes(themes)
{
    auto* model = new StoreProfileListModel<EventProfile>(
        profiles, [&settings] { return EventProfileStore::captureCurrent(settings); },
        [&settings](const EventProfile& profile) { EventProfileStore::apply(settings, profile); }, this);
    // What leaves this computer holds no login, as a settings backup.
    model->setShareForm(&EventProfile::forSharing, EventProfileStore::shareFolder());
    m_model = model;
    ProfileListView::Texts texts;
    texts.emptyMessage = QStringLiteral(
        "No saved event profiles yet. Save the current settings as a named profile to recall it later (e.g. "
        "\"Studio A\", \"Outdoor Wedding\").");
    m_list = new ProfileListView(*m_model, texts, std::move(share), this);
    m_list->setObjectName(QStringLiteral("profileList"));
    addPlainRow(m_list);
    connect(&m_themes, &ThemeManager::changed, this, &EventProfilesSection::applyTheme);
    applyTheme();
}

// Both branches set a value, as a switch away from a theme with a custom background would
// otherwise leave the raised colour on the rows.
void EventProfilesSection::applyTheme()
{
    if (paintsCustomFormBackground(m_themes.current()))
        m_list->setRowBackground(::palette(m_themes.current()).raised);
    else
        m_list->setRowBackground(std::nullopt);
}
