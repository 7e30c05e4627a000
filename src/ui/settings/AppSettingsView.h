#pragma once

#include "settings/SettingsSearch.h"
#include "ui/settings/SettingsControls.h"

#include <QWidget>

#include <functional>
#include <map>

class AppSettingsStore;
class DefaultsStore;
class DestinationRegistry;
class DestinationSettingsController;
class EventProfileStore;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class SettingsFormSection;
class SFTPQueueManager;
class ThemeManager;
class UploadManager;

/// The Settings tab: a search field over one form of eleven sections, and a
/// stack of pages the sections open (the log viewer, the SFTP settings) with
/// a way back.
class AppSettingsView final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        DefaultsStore& defaults;
        AppSettingsStore& store;
        ThemeManager& themes;
        DestinationRegistry& registry;
        UploadManager& uploadManager;
        SFTPQueueManager& sftpQueueManager;
        /// The SFTP settings page behind "Configure…"; none gives a placeholder.
        std::function<QWidget*()> sftpSettingsPage = {};
        /// Where exports are written; the temporary folder when empty.
        QString exportFolder = {};
        ui::settings::RevealFiles reveal = {};
        /// The event profiles listed; the program's own store when none.
        EventProfileStore* eventProfiles = nullptr;
    };

    explicit AppSettingsView(Dependencies dependencies, QWidget* parent = nullptr);
    ~AppSettingsView() override;

    SettingsFormSection* section(SettingsSectionId id) const { return m_sections.at(id); }

    void setSearchText(const QString& text);

    /// Shows `page` over the form with a way back; the page is the view's.
    void push(QWidget* page, const QString& title);
    /// Back to the form.
    void popToForm();
    /// The page on show: the form's page or the one pushed last.
    QWidget* currentPage() const;

private:
    QWidget* makeSearchBar();
    void add(SettingsFormSection* section);
    void applySearch();
    void scheduleRefresh();
    void applyFormTheme();

    Dependencies m_deps;
    DestinationSettingsController* m_destinations;
    QStackedWidget* m_stack;
    QWidget* m_root;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QLabel* m_glass = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_formBody = nullptr;
    std::map<SettingsSectionId, SettingsFormSection*> m_sections;
    bool m_refreshPending = false;
};
