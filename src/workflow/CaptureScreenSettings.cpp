/*
 * Reads and writes the capture screen's settings straight through a DefaultsStore, so a getter
 * asks the store on each call and no copy is kept here. Enumerations are stored as raw text and
 * turned back on reading, with a fallback for text that matches no value. A capture mode profile
 * gathers six of these settings: saving takes them from the store, turns them into JSON and stores
 * that under a key made from the mode's name. Loading runs the other way and touches the live
 * settings only once the whole JSON has been accepted.
 */
#include "workflow/CaptureScreenSettings.h"

#include "foundation/DefaultsStore.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// The key constants are plain C strings while the store's calls take QString. Latin-1 maps each
// byte to one character, so key names have to stay within that range.
QString key(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

// The text as stored, unchecked: it may name no known style, which `style()` handles.
QString CaptureScreenSettings::styleRaw() const
{
    return m_store.get(SettingsKeys::captureViewStyle, QStringLiteral("grid"));
}

CaptureViewStyle CaptureScreenSettings::style() const
{
    // Unrecognised text reads as the grid, the same style the "grid" fallback of `styleRaw()`
    // gives when nothing is stored.
    return fromRaw<CaptureViewStyle>(styleRaw()).value_or(CaptureViewStyle::grid);
}

void CaptureScreenSettings::setStyle(CaptureViewStyle style)
{
    m_store.set(SettingsKeys::captureViewStyle, toRaw(style));
}

bool CaptureScreenSettings::templatePreview() const
{
    return m_store.get(SettingsKeys::vraxTemplatePreview);
}

void CaptureScreenSettings::setTemplatePreview(bool on)
{
    m_store.set(SettingsKeys::vraxTemplatePreview, on);
}

// Has no setter beside it: in this file the path is written only when a profile is applied.
QString CaptureScreenSettings::templatePath() const
{
    return m_store.get(SettingsKeys::vraxTemplatePath);
}

bool CaptureScreenSettings::fillMode() const
{
    return m_store.boolValue(key(kFillMode), false);
}

void CaptureScreenSettings::setFillMode(bool on)
{
    m_store.setValue(key(kFillMode), on);
}

bool CaptureScreenSettings::showIndex() const
{
    return m_store.boolValue(key(kShowIndex), true);
}

void CaptureScreenSettings::setShowIndex(bool on)
{
    m_store.setValue(key(kShowIndex), on);
}

IndexCorner CaptureScreenSettings::indexCorner() const
{
    // Stored text that names no corner reads as top leading, so callers get a usable corner
    // without checking.
    return fromRaw<IndexCorner>(m_store.stringValue(key(kIndexCorner))).value_or(IndexCorner::topLeading);
}

void CaptureScreenSettings::setIndexCorner(IndexCorner corner)
{
    m_store.setValue(key(kIndexCorner), toRaw(corner));
}

SelectionColorChoice CaptureScreenSettings::selectionColor() const
{
    return fromRaw<SelectionColorChoice>(m_store.stringValue(key(kSelectionColor)))
        .value_or(SelectionColorChoice::accent);
}

void CaptureScreenSettings::setSelectionColor(SelectionColorChoice color)
{
    m_store.setValue(key(kSelectionColor), toRaw(color));
}

bool CaptureScreenSettings::showFilename() const
{
    return m_store.boolValue(key(kShowFilename), false);
}

void CaptureScreenSettings::setShowFilename(bool on)
{
    m_store.setValue(key(kShowFilename), on);
}

double CaptureScreenSettings::thumbnailSize() const
{
    return m_store.doubleValue(key(kThumbnailSize), kDefaultThumbnail);
}

void CaptureScreenSettings::setThumbnailSize(double size)
{
    // The limits are applied on writing: a size below the minimum is stored as the minimum, one
    // above the maximum as the maximum. The getter returns the stored number as it is.
    m_store.setValue(key(kThumbnailSize), std::clamp(size, kMinThumbnail, kMaxThumbnail));
}

double CaptureScreenSettings::sidebarThumbHeight() const
{
    return m_store.doubleValue(key(kSidebarThumbHeight), kDefaultThumbnail);
}

void CaptureScreenSettings::setSidebarThumbHeight(double height)
{
    // Shares its limits and its default with the grid's thumbnails, but is kept under its own key,
    // so changing one size leaves the other alone.
    m_store.setValue(key(kSidebarThumbHeight), std::clamp(height, kMinThumbnail, kMaxThumbnail));
}

bool CaptureScreenSettings::sidebarShowName() const
{
    return m_store.boolValue(key(kSidebarShowName), true);
}

void CaptureScreenSettings::setSidebarShowName(bool on)
{
    m_store.setValue(key(kSidebarShowName), on);
}

bool CaptureScreenSettings::sidebarVisible() const
{
    return m_store.boolValue(key(kSidebarVisible), true);
}

void CaptureScreenSettings::setSidebarVisible(bool on)
{
    m_store.setValue(key(kSidebarVisible), on);
}

// Tells whether a store key belongs to these settings. The comparison is exact and case-sensitive,
// so the keys that hold saved profiles do not match.
bool CaptureScreenSettings::isOwnKey(const QString& name)
{
    // Built once, on the first call. A setting added to this class needs its key here too, or this
    // function answers false for it.
    static const QStringList keys{SettingsKeys::captureViewStyle.name(), SettingsKeys::vraxTemplatePreview.name(),
        SettingsKeys::vraxTemplatePath.name(), key(kFillMode), key(kShowIndex), key(kIndexCorner), key(kSelectionColor),
        key(kShowFilename), key(kThumbnailSize), key(kSidebarThumbHeight), key(kSidebarShowName), key(kSidebarVisible)};
    return keys.contains(name);
}

// ---- Capture mode profiles ----------------------------------------------------------

CaptureModeProfile CaptureModeProfile::snapshotCurrent(const DefaultsStore& store)
{
    // Fallbacks stand in for settings never stored, so a profile is always complete: with no
    // sidebar values stored it records a visible sidebar with names shown and a height of 110.
    // They are written out separately from those in the getters, so a changed default has to be
    // changed in both places.
    CaptureModeProfile profile;
    profile.vraxTemplatePreview = store.get(SettingsKeys::vraxTemplatePreview);
    profile.vraxSidebarVisible = store.boolValue(key(CaptureScreenSettings::kSidebarVisible), true);
    profile.vraxTemplatePath = store.get(SettingsKeys::vraxTemplatePath);
    profile.vraxSidebarThumbHeight = store.doubleValue(key(CaptureScreenSettings::kSidebarThumbHeight), 110);
    profile.vraxSidebarShowName = store.boolValue(key(CaptureScreenSettings::kSidebarShowName), true);
    profile.thumbnailSize = store.doubleValue(key(CaptureScreenSettings::kThumbnailSize), 110);
    return profile;
}

// Overwrites the six settings in one call to the store. Others, such as the view style or fill
// mode, are not part of a profile and keep their values.
void CaptureModeProfile::apply(DefaultsStore& store) const
{
    store.setValues(QJsonObject{{SettingsKeys::vraxTemplatePreview.name(), vraxTemplatePreview},
        {key(CaptureScreenSettings::kSidebarVisible), vraxSidebarVisible},
        {SettingsKeys::vraxTemplatePath.name(), vraxTemplatePath},
        {key(CaptureScreenSettings::kSidebarThumbHeight), vraxSidebarThumbHeight},
        {key(CaptureScreenSettings::kSidebarShowName), vraxSidebarShowName},
        {key(CaptureScreenSettings::kThumbnailSize), thumbnailSize}});
}

QByteArray CaptureModeProfile::toJson() const
{
    // These names are the saved format and are independent of the settings keys used in `apply()`.
    // `fromJson()` looks for the same spelling, so renaming one here alone makes saved profiles
    // unreadable.
    const QJsonObject object{{QStringLiteral("vraxTemplatePreview"), vraxTemplatePreview},
        {QStringLiteral("vraxSidebarVisible"), vraxSidebarVisible},
        {QStringLiteral("vraxTemplatePath"), vraxTemplatePath},
        {QStringLiteral("vraxSidebarThumbHeight"), vraxSidebarThumbHeight},
        {QStringLiteral("vraxSidebarShowName"), vraxSidebarShowName}, {QStringLiteral("thumbnailSize"), thumbnailSize}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<CaptureModeProfile> CaptureModeProfile::fromJson(const QByteArray& json)
{
    // Input that is not JSON, or whose top level is not an object, gives an empty object here and
    // so fails the type checks below.
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    // A missing member has the type Undefined, so one comparison catches both absence and a wrong
    // type. Nothing is converted: 110 passes as a Double, "110" does not, nor does 1 for a Bool.
    const auto is = [&](const char* name, QJsonValue::Type type) { return o.value(key(name)).type() == type; };
    if (!is("vraxTemplatePreview", QJsonValue::Bool) || !is("vraxSidebarVisible", QJsonValue::Bool)
        || !is("vraxTemplatePath", QJsonValue::String) || !is("vraxSidebarThumbHeight", QJsonValue::Double)
        || !is("vraxSidebarShowName", QJsonValue::Bool) || !is("thumbnailSize", QJsonValue::Double))
        return std::nullopt;
    CaptureModeProfile profile;
    profile.vraxTemplatePreview = o.value(QStringLiteral("vraxTemplatePreview")).toBool();
    profile.vraxSidebarVisible = o.value(QStringLiteral("vraxSidebarVisible")).toBool();
    profile.vraxTemplatePath = o.value(QStringLiteral("vraxTemplatePath")).toString();
    profile.vraxSidebarThumbHeight = o.value(QStringLiteral("vraxSidebarThumbHeight")).toDouble();
    profile.vraxSidebarShowName = o.value(QStringLiteral("vraxSidebarShowName")).toBool();
    profile.thumbnailSize = o.value(QStringLiteral("thumbnailSize")).toDouble();
    return profile;
}

void CaptureModeProfile::save(DefaultsStore& store, const QString& name)
{
    // Takes the settings as they stand in the store now, so changes must have been written there
    // before saving.
    store.setData(SettingsKeys::captureModeProfile.key(name), snapshotCurrent(store).toJson());
}

bool CaptureModeProfile::load(DefaultsStore& store, const QString& name)
{
    const std::optional<CaptureModeProfile> profile
        = fromJson(store.dataValue(SettingsKeys::captureModeProfile.key(name)));
    // Returns before anything is written, so a profile that is absent or malformed leaves the
    // current settings unchanged.
    if (!profile)
        return false;
    profile->apply(store);
    return true;
}
