#pragma once

#include "foundation/SettingsKeys.h"
#include "presentation/CaptureViewStyle.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

class DefaultsStore;

/// The capture screen's stored settings, read through the settings store on
/// every call so that a change made anywhere (sidebar, settings screen,
/// profile) shows at once. An absent key reads as its default, which is never
/// written; an enumeration text that is no raw value reads as the default and
/// stays as it is.
class CaptureScreenSettings {
public:
    static constexpr const char* kFillMode = "captureGridFillMode";
    static constexpr const char* kShowIndex = "captureGridShowIndex";
    static constexpr const char* kIndexCorner = "captureGridIndexCorner";
    static constexpr const char* kSelectionColor = "captureGridSelectionColor";
    static constexpr const char* kShowFilename = "captureGridShowFilename";
    static constexpr const char* kThumbnailSize = "captureThumbnailSize";
    static constexpr const char* kSidebarThumbHeight = SettingsKeys::vraxSidebarThumbHeight.text;
    static constexpr const char* kSidebarShowName = SettingsKeys::vraxSidebarShowName.text;
    static constexpr const char* kSidebarVisible = SettingsKeys::vraxSidebarVisible.text;

    static constexpr double kMinThumbnail = 60;
    static constexpr double kMaxThumbnail = 220;
    static constexpr double kThumbnailStep = 2;
    static constexpr double kDefaultThumbnail = 110;

    explicit CaptureScreenSettings(DefaultsStore& store)
        : m_store(store)
    {
    }
    DefaultsStore& store() const { return m_store; }

    QString styleRaw() const;
    CaptureViewStyle style() const;
    void setStyle(CaptureViewStyle style);
    bool templatePreview() const;
    void setTemplatePreview(bool on);
    QString templatePath() const;
    bool fillMode() const;
    void setFillMode(bool on);
    bool showIndex() const;
    void setShowIndex(bool on);
    IndexCorner indexCorner() const;
    void setIndexCorner(IndexCorner corner);
    SelectionColorChoice selectionColor() const;
    void setSelectionColor(SelectionColorChoice color);
    bool showFilename() const;
    void setShowFilename(bool on);
    double thumbnailSize() const;
    void setThumbnailSize(double size);
    double sidebarThumbHeight() const;
    void setSidebarThumbHeight(double height);
    bool sidebarShowName() const;
    void setSidebarShowName(bool on);
    bool sidebarVisible() const;
    void setSidebarVisible(bool on);

    /// Whether `key` is one of the twelve.
    static bool isOwnKey(const QString& key);

private:
    DefaultsStore& m_store;
};

/// A named snapshot of the template side of the capture screen, stored as
/// compact JSON under `SettingsKeys::captureModeProfile` and its name.
struct CaptureModeProfile {
    bool vraxTemplatePreview = false;
    bool vraxSidebarVisible = true;
    QString vraxTemplatePath;
    double vraxSidebarThumbHeight = 110;
    bool vraxSidebarShowName = true;
    double thumbnailSize = 110;

    /// The six settings as they stand (a key without a usable value gives its default).
    static CaptureModeProfile snapshotCurrent(const DefaultsStore& store);
    /// Writes the six settings.
    void apply(DefaultsStore& store) const;
    QByteArray toJson() const;
    /// None when a key is missing or of another type; extra keys are ignored.
    static std::optional<CaptureModeProfile> fromJson(const QByteArray& json);
    /// Stores the current settings under `name`.
    static void save(DefaultsStore& store, const QString& name);
    /// Applies the profile stored under `name`; false, applying nothing, when there is none usable.
    static bool load(DefaultsStore& store, const QString& name);

    friend bool operator==(const CaptureModeProfile&, const CaptureModeProfile&) = default;
};
