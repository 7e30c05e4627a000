/*
 * Keeps what the capture screen shows beyond the photos themselves: the spotlight photo, the
 * photos assigned to template slots, the template in use, the status line and the drops under way.
 * Photos and entries are read from the workflow on demand, and its signals are passed on. Taps,
 * slot drops and new photos all end in `autoSwapTemplate()`, which may switch the session's
 * template to the sibling of the photo's orientation; `templateChanged()` then decides whether the
 * assignments stay. Dropped files are read on `m_jobs` and, like dropped image data, go through
 * `ingestImage()` into the pipeline.
 */
#include "workflow/CaptureScreenModel.h"

#include "camera/TetherStatusTexts.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Log.h"
#include "foundation/PlatformImage.h"
#include "foundation/async/CoAwait.h"
#include "foundation/async/JobQueue.h"
#include "service/LoginController.h"
#include "templates/VraxTemplatePair.h"
#include "workflow/CaptureTexts.h"
#include "workflow/CaptureWorkflow.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

namespace {

constexpr const char* kVrax = "vrax";
const QString kImage1 = QStringLiteral("image1");

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The first eight hex digits are enough to follow a photo in the log, such as "3F2A9C01…".
QString shortId(const QUuid& id)
{
    return uuidText(id).left(8) + QStringLiteral("…");
}

bool isImageFormat(const QString& format)
{
    return format.startsWith(QLatin1String("image/"));
}

} // namespace

// ---- Template cache ------------------------------------------------------------------

std::optional<VraxTemplate> VraxTemplateCache::load(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile()) {
        // A file that is gone loses its entry, so one that comes back is parsed anew even with the
        // same time and size.
        m_entries.remove(path);
        return std::nullopt;
    }
    auto it = m_entries.find(path);
    // Time and size must both match; a change of either one means another parse.
    if (it != m_entries.end() && it->modified == info.lastModified() && it->size == info.size())
        return it->parsed;
    ++m_parses;
    // A failed parse is cached as well: a broken file yields none from the cache until it changes
    // on disk, and is not parsed at every call.
    Entry entry{info.lastModified(), info.size(), VraxTemplate::load(path)};
    m_entries.insert(path, entry);
    return entry.parsed;
}

// ---- Model ----------------------------------------------------------------------------

CaptureScreenModel::CaptureScreenModel(
    CaptureWorkflow& workflow, DefaultsStore& defaults, Options options, QObject* parent)
    : QObject(parent)
    , m_workflow(workflow)
    , m_selection(workflow.selection(), [this]() -> const std::vector<CapturedPhoto>& { return photos(); })
    , m_settings(defaults)
    , m_options(std::move(options))
    , m_jobs(std::make_unique<BackgroundJobs>(2))
{
    // Starting values for the comparisons in `templateChanged()`, the settings handler and
    // `takePhotos()`. Without them the first signal would look like a change and reset the slots
    // or the spotlight.
    m_lastActivePath = activeTemplatePath();
    m_lastPreview = m_settings.templatePreview();
    m_lastCount = int(photos().size());
    connect(&workflow, &CaptureWorkflow::photosChanged, this, &CaptureScreenModel::takePhotos);
    connect(&workflow.selection(), &SelectionController::selectionActionFailed, this, &CaptureScreenModel::message);
    connect(&workflow.entries(), &EntriesController::entriesChanged, this, &CaptureScreenModel::entriesChanged);
    connect(&workflow, &CaptureWorkflow::loginChanged, this, &CaptureScreenModel::bannerChanged);
    // The line says what holds the session's photos, and which source takes them.
    connect(&workflow, &CaptureWorkflow::cameraSourceChanged, this, &CaptureScreenModel::cameraChanged);
    connect(&workflow, &CaptureWorkflow::cameraWaitChanged, this, &CaptureScreenModel::cameraChanged);
    connect(&defaults, &DefaultsStore::valueChanged, this, [this](const QString& key) {
        if (!CaptureScreenSettings::isOwnKey(key))
            return;
        // Before the preview check, so that assignments of a template just replaced are settled
        // before "image1" is touched.
        templateChanged();
        const bool preview = m_settings.templatePreview();
        // Only the step from off to on counts, and not after `clearSlots()`, whose empty "image1"
        // is to stay empty.
        if (preview && !m_lastPreview && !m_suppressImage1) {
            // The preview comes on: "image1" shows the spotlight photo, fitted to it.
            const auto& list = photos();
            if (m_spotlightIndex >= 0 && m_spotlightIndex < int(list.size())) {
                // Without its own assignment "image1" falls back to the spotlight photo in
                // `effectiveSources()`.
                m_slotSources.remove(kImage1);
                autoSwapTemplate(list[std::size_t(m_spotlightIndex)].size);
            }
        }
        m_lastPreview = preview;
        notify();
    });
}

CaptureScreenModel::~CaptureScreenModel() = default;

const std::vector<CapturedPhoto>& CaptureScreenModel::photos() const
{
    return m_workflow.capturedPhotos();
}

ThumbnailStore& CaptureScreenModel::pictures() const
{
    return m_workflow.pictures();
}

void CaptureScreenModel::notify()
{
    emit changed();
}

// ---- Header ----------------------------------------------------------------------------

CaptureScreenModel::Customer CaptureScreenModel::customer() const
{
    const CustomerEntries& entries = m_workflow.entries().values();
    return {entries.captureDisplayLabel() + QStringLiteral(": "), entries.captureDisplayCodes(), entries.sessionMUID,
        entries.isDeferredEntry()};
}

QString CaptureScreenModel::reassignedCode(const CapturedPhoto& photo) const
{
    const CustomerEntries& entries = m_workflow.entries().values();
    // An empty text means the photo carries the code of the current entries, so there is nothing
    // to point out.
    return photo.code == entries.photoCode() ? QString() : photo.code;
}

QImage CaptureScreenModel::banner() const
{
    return m_workflow.login().headerImage().value_or(QImage());
}

void CaptureScreenModel::refreshCamera()
{
    emit cameraChanged();
}

bool CaptureScreenModel::isTakePhotoEnabled() const
{
    // A reason from `takePhotoBlocked()` settles it; the rest only adds what gives no reason of
    // its own, such as a shot already in progress.
    if (takePhotoBlocked())
        return false;
    if (m_workflow.camera().cameraSource() == CameraSource::ptpCamera) {
        // With no reader for the USB camera, or none reported by it, the button stays off.
        const std::optional<UsbCameraState> camera = m_options.usbCamera ? m_options.usbCamera() : std::nullopt;
        return camera && camera->connection.kind() == PTPConnectionState::Kind::connected && !camera->capturing;
    }
    return true;
}

std::optional<QString> CaptureScreenModel::takePhotoBlocked() const
{
    if (m_workflow.camera().cameraSource() == CameraSource::ptpCamera) {
        // No reported camera is treated as a default `UsbCameraState`, so the text still comes
        // from the same place.
        const UsbCameraState camera
            = m_options.usbCamera ? m_options.usbCamera().value_or(UsbCameraState()) : UsbCameraState();
        return TetherStatusTexts::shootingBlocked(camera.connection, camera.wentAway, camera.hold);
    }
    // Every source but the USB camera is judged by the video camera; with no callback set, none
    // counts as available.
    if (m_options.cameraAvailable && m_options.cameraAvailable())
        return std::nullopt;
    return QStringLiteral("No video camera found");
}

QList<StatusPiece> CaptureScreenModel::usbStatus(const UsbCameraState& camera)
{
    using Tone = StatusPiece::Tone;
    // States other than connected return a finished line; connected breaks out and gets the
    // camera's name and activity below.
    switch (camera.connection.kind()) {
    case PTPConnectionState::Kind::disconnected:
    case PTPConnectionState::Kind::searching:
        // A camera that went is said at once, not as one never seen.
        if (camera.wentAway)
            return {{QStringLiteral("The camera was disconnected"), Tone::red}};
        if (camera.connection.kind() == PTPConnectionState::Kind::disconnected)
            return {{QStringLiteral("No camera connected"), Tone::red}};
        return {{QStringLiteral("Looking for known USB cameras…"), Tone::orange}};
    case PTPConnectionState::Kind::connecting: return {{QStringLiteral("Connecting…"), Tone::orange}};
    case PTPConnectionState::Kind::error:
        return {{QStringLiteral("Error: ") + camera.connection.message().simplified(), Tone::red}};
    case PTPConnectionState::Kind::connected: break;
    }
    QList<StatusPiece> line{{camera.name.isEmpty() ? QStringLiteral("Camera") : camera.name, Tone::primary},
        {QStringLiteral("•"), Tone::dim, false}};
    // The first that holds wins: a camera that is capturing and downloading at once says "Taking
    // photo…". Downloading is looked at only while the session runs.
    if (camera.capturing)
        line.append({QStringLiteral("Taking photo…"), Tone::blue});
    else if (!camera.sessionRunning)
        line.append({QStringLiteral("Ready"), Tone::green});
    else if (camera.downloading)
        line.append({QStringLiteral("Downloading…"), Tone::blue});
    else
        line.append({QStringLiteral("Ready…"), Tone::green});
    // The last failure is held back while a new shot is being taken, as that shot may turn out
    // otherwise.
    if (camera.shutterFailure && !camera.capturing) {
        line.append({QStringLiteral("•"), Tone::dim, false});
        line.append({*camera.shutterFailure, Tone::red});
    }
    return line;
}

QList<StatusPiece> CaptureScreenModel::cameraStatus() const
{
    using Tone = StatusPiece::Tone;
    // What holds the session's photos is said on Home, not only in the camera window.
    QList<StatusPiece> waiting;
    // Each waiting text brings its own bullet in front, so the list can be joined to the end of a
    // line without a separator.
    if (const QString text = m_workflow.session().cameraWaitText(); !text.isEmpty()) {
        waiting.append({QStringLiteral("\u2022"), Tone::dim, false});
        waiting.append({text, Tone::orange});
    }
    if (const int count = m_workflow.storer().waitingCount(); count > 0) {
        waiting.append({QStringLiteral("\u2022"), Tone::dim, false});
        waiting.append({QString::number(count)
                + (count == 1 ? QStringLiteral(" photo waits for room") : QStringLiteral(" photos wait for room")),
            Tone::red});
    }
    switch (m_workflow.camera().cameraSource()) {
    case CameraSource::ptpCamera: {
        const UsbCameraState camera
            = m_options.usbCamera ? m_options.usbCamera().value_or(UsbCameraState()) : UsbCameraState();
        QList<StatusPiece> line = usbStatus(camera);
        // Shown only while connected, after the camera's own state; in the other states the line
        // already says why no shot can be taken. The camera is there, hence `false` for having
        // gone away.
        if (camera.hold.count() > 0 && camera.connection.kind() == PTPConnectionState::Kind::connected) {
            line.append({QStringLiteral("\u2022"), Tone::dim, false});
            line.append({TetherStatusTexts::shootingBlocked(camera.connection, false, camera.hold).value_or(QString()),
                Tone::red});
        }
        return line + waiting;
    }
    case CameraSource::tethered: return waiting;
    case CameraSource::builtin: break;
    }
    // Says so when there is no camera at all, rather than "Ready" regardless.
    const bool available = m_options.cameraAvailable && m_options.cameraAvailable();
    return QList<StatusPiece>{{QStringLiteral("Video Camera"), Tone::primary}, {QStringLiteral("•"), Tone::dim, false},
               available ? StatusPiece{QStringLiteral("Ready"), Tone::green}
                         : StatusPiece{QStringLiteral("No camera"), Tone::red}}
    + waiting;
}

QString CaptureScreenModel::photoCountUnit() const
{
    return photos().size() == 1 ? QStringLiteral("photo") : QStringLiteral("photos");
}

bool CaptureScreenModel::showsTemplateButtons() const
{
    const CaptureViewStyle style = m_settings.style();
    return !photos().empty()
        && (style == CaptureViewStyle::stripWithPreview || style == CaptureViewStyle::previewWithSideStrip);
}

void CaptureScreenModel::setEditingLayout(bool on)
{
    // An unchanged value emits nothing, so a view that sets it in answer to the signal does not
    // loop.
    if (m_editingLayout == on)
        return;
    m_editingLayout = on;
    emit editingLayoutChanged();
}

void CaptureScreenModel::toggleTemplatePreview()
{
    // This only writes the setting. Fitting the template and notifying happen in the handler of
    // `valueChanged` set up in the constructor, so a change made elsewhere has the same effect.
    m_settings.setTemplatePreview(!m_settings.templatePreview());
}

// ---- Template slots -------------------------------------------------------------------------

QString CaptureScreenModel::activeTemplatePath() const
{
    // The session's template goes before the one in the settings; an empty session path counts as
    // none.
    if (m_sessionTemplatePath && !m_sessionTemplatePath->isEmpty())
        return *m_sessionTemplatePath;
    return m_settings.templatePath();
}

std::optional<VraxTemplate> CaptureScreenModel::activeTemplate()
{
    if (m_sessionTemplatePath) {
        // A session file that does not load falls through to the settings' file, and that one to
        // the sample, so a missing template does not leave the screen without one.
        if (auto parsed = m_templates.load(*m_sessionTemplatePath))
            return parsed;
    }
    if (auto parsed = m_templates.load(m_settings.templatePath()))
        return parsed;
    return m_options.sampleTemplate ? m_options.sampleTemplate() : VraxTemplate::sample();
}

void CaptureScreenModel::setSessionTemplatePath(const QString& path)
{
    m_sessionTemplatePath = path;
    // Must follow the new path, which it compares with the last one, and precede `notify()`, so
    // listeners see the slots already settled.
    templateChanged();
    notify();
}

void CaptureScreenModel::templateChanged()
{
    const QString active = activeTemplatePath();
    // Called for any own setting and for each session path; the slots are touched only when the
    // path in force really differs.
    if (active == m_lastActivePath)
        return;
    m_lastActivePath = active;
    // The flag holds for one change only: `autoSwapTemplate()` sets it, and the next template
    // chosen by hand clears the slots again.
    if (m_keepSlotsOnNextTemplate) {
        m_keepSlotsOnNextTemplate = false;
        Log::shared().debug(kVrax,
            QStringLiteral("template auto-swapped — preserving %1 slot assignment(s)").arg(m_slotSources.size()));
        return;
    }
    // Another template has other slots: what was assigned goes, and "image1" follows the spotlight again.
    Log::shared().debug(
        kVrax, QStringLiteral("template changed — clearing %1 slot assignment(s)").arg(m_slotSources.size()));
    m_slotSources.clear();
    m_suppressImage1 = false;
}

QMap<QString, CapturedPhoto> CaptureScreenModel::effectiveSources() const
{
    // Starts from a copy, so the spotlight fallback never becomes an assignment. With B on
    // "image2" and A in the spotlight the result is A on "image1" and B on "image2"; once
    // suppressed, only B is left.
    QMap<QString, CapturedPhoto> sources = m_slotSources;
    const auto& list = photos();
    if (!m_suppressImage1 && !sources.contains(kImage1) && m_spotlightIndex >= 0 && m_spotlightIndex < int(list.size()))
        sources.insert(kImage1, list[std::size_t(m_spotlightIndex)]);
    return sources;
}

QString CaptureScreenModel::sourcesKey() const
{
    const auto& list = photos();
    const QString selected = m_spotlightIndex >= 0 && m_spotlightIndex < int(list.size())
        ? uuidText(list[std::size_t(m_spotlightIndex)].id)
        : QStringLiteral("—");
    // `QMap` runs in key order, so the same assignments give the same text whatever order they
    // were made in.
    QStringList assigned;
    for (auto it = m_slotSources.cbegin(); it != m_slotSources.cend(); ++it)
        assigned << it.key() + QLatin1Char('=') + uuidText(it->id);
    // Joins all that decides the slots' content, so two equal keys mean the same template path,
    // spotlight photo, suppression and assigned photos. With no spotlight photo the part after
    // "#sel=" is a dash.
    return activeTemplatePath() + QStringLiteral("#sel=") + selected + QStringLiteral("#suppress=")
        + flag(m_suppressImage1) + QStringLiteral("#assigned=") + assigned.join(QLatin1Char('|'));
}

bool CaptureScreenModel::assignSlot(const QString& photoID, const QString& slotKey)
{
    // Text that is no UUID gives a null id, which is not looked up at all, so it cannot match a
    // photo by accident.
    const QUuid id = QUuid::fromString(photoID.trimmed());
    const auto& list = photos();
    const auto found = id.isNull()
        ? list.end()
        : std::find_if(list.begin(), list.end(), [&](const CapturedPhoto& photo) { return photo.id == id; });
    if (found == list.end()) {
        // The text comes from any application: only a bounded, escaped form reaches the log.
        Log::shared().debug(kVrax,
            QStringLiteral("slot assign failed — photoUUID=") + forLog(photoID) + QStringLiteral(" slotKey=")
                + forLog(slotKey));
        return false;
    }
    // A copy, since `autoSwapTemplate()` may emit `changed()` before the photo is inserted, and a
    // reference into the list would depend on what listeners do.
    const CapturedPhoto photo = *found;
    const int index = int(found - list.begin());
    Log::shared().debug(kVrax, QStringLiteral("slot ") + forLog(slotKey) + QStringLiteral(" ← photo ") + shortId(id));
    // A drop on any slot ends the suppression. After a clear, dropping B on "image2" with A in the
    // spotlight fills "image2" with B and "image1" with A again.
    if (m_suppressImage1) {
        Log::shared().debug(kVrax, "drag-drop releasing post-Clear suppress flag");
        m_suppressImage1 = false;
    }
    // The swap comes before the insertion, so the photo is assigned under the template that will
    // show it.
    autoSwapTemplate(photo.size);
    m_slotSources.insert(slotKey, photo);
    // Keeps the highlighted thumbnail and "image1" on the same photo; other slots leave the
    // spotlight alone.
    if (slotKey == kImage1 && m_spotlightIndex != index) {
        Log::shared().debug(
            kVrax, QStringLiteral("drag-drop syncing spotlight idx %1 → %2").arg(m_spotlightIndex).arg(index));
        m_spotlightIndex = index;
    }
    notify();
    return true;
}

void CaptureScreenModel::clearSlots()
{
    Log::shared().debug(kVrax,
        QStringLiteral("clearing slots (was %1 assignment(s)); suppressing image1 fallback").arg(m_slotSources.size()));
    m_slotSources.clear();
    // Without this, "image1" would at once show the spotlight photo again. It lasts until a slot
    // is assigned, a thumbnail is tapped or a photo counted in with the preview allowing it, or
    // another template is chosen.
    m_suppressImage1 = true;
    notify();
}

void CaptureScreenModel::tapThumbnail(int index)
{
    const auto& list = photos();
    if (index < 0 || index >= int(list.size()))
        return;
    // While selecting, a tap only marks the photo: spotlight, slots and template stay as they are.
    if (m_selection.isSelecting()) {
        m_selection.toggleSelection(list[std::size_t(index)].id);
        return;
    }
    m_spotlightIndex = index;
    // Runs on every tap that gets here, the first one on a photo as well as a repeated one.
    handleThumbnailRetap(index);
    notify();
}

void CaptureScreenModel::handleThumbnailRetap(int index)
{
    const bool preview = m_settings.templatePreview();
    Log::shared().debug(kVrax,
        QStringLiteral("thumbnail tap-or-retap idx=%1 overlay=%2 suppress=%3 slotsAssigned=%4")
            .arg(index)
            .arg(flag(preview), flag(m_suppressImage1))
            .arg(m_slotSources.size()));
    const auto& list = photos();
    // With the preview off a tap only moves the spotlight; slots and suppression are left for when
    // it comes on.
    if (!preview || index < 0 || index >= int(list.size()))
        return;
    const CapturedPhoto photo = list[std::size_t(index)];
    if (m_suppressImage1) {
        Log::shared().debug(kVrax, "retap releasing post-Clear suppress flag");
        m_suppressImage1 = false;
    }
    // An "image1" assigned by a drop would hide the tapped photo. If it is the same photo it may
    // stay; otherwise it is erased and the spotlight shows through.
    auto held = m_slotSources.find(kImage1);
    if (held != m_slotSources.end()) {
        if (held->id == photo.id) {
            Log::shared().debug(kVrax, "retap: image1 already this photo — no slot change");
        } else {
            Log::shared().debug(kVrax, "retap: releasing image1 drag-assignment to use fallback");
            m_slotSources.erase(held);
        }
    }
    autoSwapTemplate(photo.size);
    notify();
}

void CaptureScreenModel::autoSwapTemplate(QSize photo)
{
    const QString active = activeTemplatePath();
    // With no template file there is no folder in which to look for a sibling.
    if (active.isEmpty()) {
        Log::shared().debug(
            kVrax, "autoSwap SKIP: activeVraxTemplatePath is empty (using bundled sample with no resolvable path)");
        return;
    }
    // A square photo counts as landscape.
    const bool portrait = photo.height() > photo.width();
    const QString orient = portrait ? QStringLiteral("portrait") : QStringLiteral("landscape");
    Log::shared().debug(kVrax,
        QStringLiteral("autoSwap check: photo size=%1x%2 → orient=%3; current template=%4")
            .arg(photo.width())
            .arg(photo.height())
            .arg(orient, QFileInfo(active).fileName()));
    // The sibling is sought for the photo's orientation: 3000×4000 asks for portrait, 4000×3000
    // and 3000×3000 for landscape.
    const std::optional<QString> sibling = VraxTemplatePair::findSibling(
        active, portrait ? VraxTemplateOrientation::portrait : VraxTemplateOrientation::landscape);
    if (!sibling) {
        Log::shared().debug(kVrax,
            QStringLiteral("autoSwap NO-OP: no sibling for orient=%1 (current template may already match, or no pair "
                           "exists in same folder)")
                .arg(orient));
        return;
    }
    Log::shared().debug(
        kVrax, QStringLiteral("auto-swap template → %1 (photo orient=%2)").arg(QFileInfo(*sibling).fileName(), orient));
    // Must be set before the path: `setSessionTemplatePath()` calls `templateChanged()` at once,
    // which reads the flag and would otherwise clear the slots.
    m_keepSlotsOnNextTemplate = true;
    setSessionTemplatePath(*sibling);
}

void CaptureScreenModel::takePhotos()
{
    const auto& list = photos();
    const int count = int(list.size());
    // Another count brings the spotlight back to the newest photo.
    const bool counted = count != m_lastCount;
    // A signal with the same count, such as for a photo whose data changed, leaves the spotlight
    // where the operator put it.
    if (counted) {
        m_lastCount = count;
        // Zero is set for an empty list too; users of the index check it against the list's size
        // first.
        m_spotlightIndex = 0;
        // Runs on the first photo too, so it also fits the template's orientation.
        if (count > 0) {
            if (!m_settings.templatePreview()) {
                Log::shared().debug(kVrax, "count-driven SKIP: overlay off");
            } else if (m_suppressImage1) {
                Log::shared().debug(kVrax, "count-driven SKIP: image1 fallback suppressed");
            } else {
                // Only "image1" is given up for the new photo; assignments to other slots stay.
                if (m_slotSources.remove(kImage1) > 0)
                    Log::shared().debug(kVrax, "count-driven: releasing image1 drag-assignment for new capture");
                Log::shared().debug(
                    kVrax, QStringLiteral("count-driven: photo at idx 0 id=") + shortId(list.front().id));
                autoSwapTemplate(list.front().size);
            }
        }
    }
    // Sent on every call, as thumbnails may differ at the same count; `changed()` follows only
    // when the count moved the spotlight.
    emit photosChanged();
    if (counted)
        notify();
}

// ---- Drops -----------------------------------------------------------------------------------

bool CaptureScreenModel::acceptsDrop(const QMimeData& data)
{
    const QStringList formats = data.formats();
    // Judged by the formats offered, without decoding anything, so a drop accepted here can still
    // fail in `drop()`.
    if (data.hasImage() || std::any_of(formats.begin(), formats.end(), isImageFormat))
        return true;
    const QList<QUrl> urls = data.urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

bool CaptureScreenModel::drop(const QMimeData& data)
{
    if (!acceptsDrop(data))
        return false;
    // Noted now, because files are read in the background; `ingestImage()` compares it with the
    // session open by then.
    const QString session = m_workflow.entries().values().sessionMUID;
    bool any = false;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) {
            // Never fetched: a drop adds what is on this computer.
            Log::shared().info("capture",
                QStringLiteral("dropped address ignored (not a local file): ") + forLog(url.toDisplayString()));
            continue;
        }
        // Set for a file whose read has begun, whether or not it proves to be an image; that
        // answer comes with `dropFinished()`.
        any = true;
        ++m_dropsUnderWay;
        m_scope.spawn(readAndSave(url.toLocalFile(), session));
    }
    // Image data is used only when no local file came along, since many applications offer the
    // same picture both ways and it would be added twice.
    if (!any) {
        QImage image = qvariant_cast<QImage>(data.imageData());
        if (image.isNull()) {
            for (const QString& format : data.formats()) {
                if (!isImageFormat(format))
                    continue;
                // The cut bounds what the decoder is given; the first format that decodes is
                // taken.
                if (auto decoded = PlatformImage::from(data.data(format).left(m_options.maxDropBytes + 1))) {
                    image = *decoded;
                    break;
                }
            }
        }
        if (image.isNull())
            return false;
        // Counted before the call, as each way out of `ingestImage()` takes one off again.
        ++m_dropsUnderWay;
        ingestImage(image, session);
    }
    // True means the drop was taken on, not saved. A local file dropped with a web address starts
    // one read, logs the address and returns true.
    return true;
}

std::optional<QImage> CaptureScreenModel::readDroppedFile(const QString& path, qint64 maxBytes)
{
    const QFileInfo info(path);
    // Refuses a large file by its size before a byte of it is loaded.
    if (!info.isFile() || info.size() > maxBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte over the limit is enough to notice growth: with a limit of 10, a file grown to 15
    // gives 11 bytes and is refused, one of exactly 10 passes.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) // grew while being read
        return std::nullopt;
    return PlatformImage::from(bytes);
}

// Both texts are taken by value: the coroutine outlives the call that started it, and references
// would dangle after the first `co_await`.
Co::Task<> CaptureScreenModel::readAndSave(QString path, QString session)
{
    const qint64 limit = m_options.maxDropBytes;
    // The job carries its own copies and does not touch the model, since it runs on another
    // thread.
    auto job = [path, limit] { return readDroppedFile(path, limit); };
    std::optional<QImage> image = co_await Co::runOn(*m_jobs, this, job);
    if (!image) {
        // A failed read ends the drop here; a good one is counted off in `ingestImage()`.
        --m_dropsUnderWay;
        const QFileInfo info(path);
        // The file is looked at again only to word the log line; the read itself gives no reason.
        const QString why = info.isFile() && info.size() > limit ? QStringLiteral(" is too large to add")
                                                                 : QStringLiteral(" is no image that can be read");
        Log::shared().info("capture", QStringLiteral("dropped file ") + forLog(info.fileName()) + why);
        emit dropFinished(false);
        co_return;
    }
    ingestImage(*image, session);
}

void CaptureScreenModel::ingestImage(const QImage& image, const QString& session)
{
    // A drop read after its session ended belongs to nobody now.
    if (m_workflow.flowState() != CaptureFlowState::capturing || m_workflow.entries().values().sessionMUID != session) {
        // Session and step are both checked: a drop begun in one session is not saved into the
        // next, nor while the photos are being handed off.
        Log::shared().info("capture", "dropped image arrived after its session ended; not saved");
        --m_dropsUnderWay;
        emit dropFinished(false);
        return;
    }
    // Encoded and written on the workflow's file worker; the answer comes back here.
    m_workflow.pipeline().saveCapturedImage(image, [self = QPointer(this), size = image.size()](const auto& photo) {
        // The store answers later, when the model may be gone; the `QPointer` is then null and
        // nothing of it is touched.
        if (!self)
            return;
        --self->m_dropsUnderWay;
        if (!photo) {
            const QString text = QStringLiteral("The dropped image could not be saved in the session folder.");
            Log::shared().error("capture", text);
            // The message goes out before `dropFinished()`, so the reason is known when the drop
            // is reported as failed.
            emit self->message(text);
            emit self->dropFinished(false);
            return;
        }
        Log::shared().info("capture",
            QStringLiteral("dropped image saved (%1×%2)")
                .arg(QString::number(size.width(), 'f', 1), QString::number(size.height(), 'f', 1)));
        emit self->dropFinished(true);
    });
}

void CaptureScreenModel::setDragHovering(bool on)
{
    if (m_dragHovering == on)
        return;
    m_dragHovering = on;
    emit dragHoveringChanged();
}

QString CaptureScreenModel::forLog(const QString& text, int max)
{
    QString out;
    // Cut before escaping, so `max` counts characters of the input; the result can be longer, as
    // one control character may become six.
    const QString cut = text.left(max);
    for (const QChar c : cut) {
        if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    // Measured on the original text, so the ellipsis shows that something was cut, not that
    // escaping made it longer.
    if (text.size() > max)
        out += QStringLiteral("…");
    return out;
}
