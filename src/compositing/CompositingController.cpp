#include "compositing/CompositingController.h"

#include "compositing/BackgroundRemover.h"
#include "compositing/ColorAdjuster.h"
#include "compositing/SubjectCutout.h"
#include "compositing/TemplateCompositor.h"
#include "foundation/Log.h"
#include "foundation/NumberText.h"
#include "foundation/PlatformImage.h"
#include "foundation/async/CoAwait.h"
#include "foundation/async/JobQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <functional>
#include <utility>

/// The template's pictures for a photo: the background, and the overlay when the set has one.
struct CompositingController::TemplatePictures {
    std::optional<QImage> background;
    std::optional<QImage> overlay;
};

namespace {

constexpr const char* kCategory = "compositing";

// The screen holds its pictures at the size it shows them: the template (the
// canvas) at the colour panel's preview size, the cut-out at twice that, so
// a subject scaled up still looks sharp. A 24 MP photo is read in full only
// for the one full-size pass that "Save" (or "Save Job") makes, and let go after.
constexpr int kCanvasSide = ColorAdjuster::kPreviewMaxSide;
constexpr int kSubjectSide = 2 * ColorAdjuster::kPreviewMaxSide;

/// The upright photo and its cut-out, at most `side` pixels on a side (0: full size).
struct CutPhoto {
    QSize pixels; ///< the photo's own size, upright
    QImage photo;
    std::expected<QImage, BackgroundRemoverError> subject = QImage();
    /// The subject's region as decided (null: no subject, the photo uncut).
    QImage region;
};

/// How a photo is cut out: decided on this copy, or along a region decided
/// before (on the copy the screen showed), so the picture saved is the one
/// approved.
struct CutBy {
    QString modelPath;
    bool cutOut = true;
    std::optional<QImage> decided;
};

/// The size a photo of `pixels` (upright) is decoded at: none for its own.
using DecodeSize = std::function<QSize(QSize pixels)>;

/// `side` > 0: decoded at most that on a side, fast (for the screen);
/// else at the size `decodeSize` gives, at full quality. `keepPhoto` false:
/// the photo is not wanted beside its cut-out, which is then made in the
/// photo's own pixels (the photo is left only when it was not cut).
CutPhoto readAndCut(
    const QString& path, const CutBy& by, int side, bool keepPhoto = true, const DecodeSize& decodeSize = {})
{
    CutPhoto cut;
    QFile file(path);
    std::optional<QImage> photo;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        cut.pixels = PlatformImage::uprightSize(bytes).value_or(QSize());
        // A JPEG is decoded straight at about the size held.
        if (side > 0)
            photo = PlatformImage::atMost(bytes, side);
        else
            photo = PlatformImage::at(bytes, decodeSize && cut.pixels.isValid() ? decodeSize(cut.pixels) : QSize());
    }
    if (!photo || photo->isNull()) {
        cut.subject = std::unexpected(BackgroundRemoverError{
            BackgroundRemover::RemovalError::noImage, QStringLiteral("cannot read the photo %1").arg(path)});
        return cut;
    }
    cut.photo = std::move(*photo);
    if (!cut.pixels.isValid())
        cut.pixels = cut.photo.size();
    if (!by.cutOut || (by.decided && by.decided->isNull())) {
        cut.subject = SubjectCutout::uncut(keepPhoto ? cut.photo : std::move(cut.photo)).image;
        return cut;
    }
    if (by.decided) {
        cut.region = *by.decided;
    } else {
        const auto region = BackgroundRemover::decide(
            cut.photo, by.modelPath.isEmpty() ? SegmentationModel::defaultPath() : by.modelPath);
        if (!region) {
            cut.subject = std::unexpected(region.error());
            return cut;
        }
        cut.region = *region;
    }
    cut.subject = BackgroundRemover::cutOut(keepPhoto ? cut.photo : std::move(cut.photo), cut.region);
    return cut;
}

/// The picture no larger than `side` on either side (a smaller one as it is).
QImage heldAt(const QImage& image, int side)
{
    if (image.isNull() || (image.width() <= side && image.height() <= side))
        return image;
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

using TemplatePictures = CompositingController::TemplatePictures;

/// The template's pictures for a photo of `pixels`, at most `side` (0: as they are); the
/// overlay is asked only when there is a background.
TemplatePictures templatePictures(const CompositingTemplate::ImageSource& image, QSize pixels, int side)
{
    TemplatePictures pictures;
    if (!image)
        return pictures;
    if (auto background = image(CompositingTemplate::backgroundKey(pixels)); background && !background->isNull())
        pictures.background = side > 0 ? heldAt(*background, side) : std::move(*background);
    if (!pictures.background)
        return pictures;
    if (auto overlay = image(CompositingTemplate::overlayKey(pixels)); overlay && !overlay->isNull())
        // Stretched over the canvas anyway: held at the canvas's size.
        pictures.overlay = side > 0
            ? overlay->scaled(pictures.background->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            : *overlay;
    return pictures;
}

QString pixelSizeText(QSize size)
{
    const auto number = [](double v) {
        const QString text = NumberText::shortest(v);
        return text.contains(QLatin1Char('.')) ? text : text + QStringLiteral(".0");
    };
    return QStringLiteral("(%1, %2)").arg(number(qMax(0, size.width())), number(qMax(0, size.height())));
}

} // namespace

CompositingController::CompositingController(QObject* parent)
    : CompositingController(Options{}, parent)
{
}

CompositingController::CompositingController(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

namespace {

// The cut-outs and colour passes of every compositing screen. A screen that
// closes never waits for its work: what it left running ends on its own and
// its result, delivered through the application object, resumes nothing.
// The program's end does wait for it (its destructor does): a network still
// running while the libraries unload crashed the program on its way out.
JobQueue& passes()
{
    static BackgroundJobs* queue = nullptr;
    if (!queue) {
        queue = new BackgroundJobs(2);
        qAddPostRoutine([] { delete std::exchange(queue, nullptr); });
    }
    return *queue;
}

QObject* delivery()
{
    return QCoreApplication::instance();
}

} // namespace

JobQueue& CompositingController::jobs() const
{
    return passes();
}

CompositingController::~CompositingController() = default;

void CompositingController::start(const QString& photoPath, CompositingTemplate compositingTemplate,
    std::optional<JobUploadInfo> uploadInfo, std::optional<CompositeJob> existingJob)
{
    if (m_stage != Stage::idle)
        return;
    m_photoPath = photoPath;
    m_template = std::move(compositingTemplate);
    m_uploadInfo = std::move(uploadInfo);
    m_existingJob = std::move(existingJob);
    // A job carries no colour settings: a reopened job starts from neutral colours.
    if (m_existingJob)
        m_adjustment = m_existingJob->adjustment;
    m_scope.spawn(processImage());
}

void CompositingController::setStage(Stage stage, const QString& statusText)
{
    m_stage = stage;
    m_statusText = statusText;
    emit stageChanged(stage);
    emit changed();
}

void CompositingController::fail(const QString& message)
{
    m_errorMessage = message;
    setStage(Stage::failed);
}

Co::Task<> CompositingController::processImage()
{
    setStage(Stage::removingBackground, QStringLiteral("Removing background…"));
    // Read and cut out at the size the screen shows it, off the GUI thread.
    // The cut-out is made in the photo's own pixels: the screen holds no copy of the photo beside it.
    auto job = [path = m_photoPath, by = CutBy{m_options.modelPath, m_options.cutOut, std::nullopt}] {
        return readAndCut(path, by, kSubjectSide, false);
    };
    CutPhoto cut = co_await Co::runOn(passes(), delivery(), job);
    if (m_stage != Stage::removingBackground)
        co_return; // ended (declined) while the photo was being cut out
    m_photoPixels = cut.pixels;
    QImage subject;
    if (cut.subject) {
        subject = *cut.subject;
        m_decided = cut.region;
    } else if (cut.subject.error() == BackgroundRemover::RemovalError::noMaskGenerated) {
        Log::shared().info(kCategory,
            QStringLiteral("no segmentation mask — using original photo unmasked (template=%1)")
                .arg(m_template.subfolder));
        subject = SubjectCutout::uncut(std::move(cut.photo)).image;
        m_decided = QImage();
    } else {
        Log::shared().error(kCategory,
            QStringLiteral("processImage failed: %1 — photo=%2, template=%3")
                .arg(cut.subject.error().message(), pixelSizeText(m_photoPixels), m_template.subfolder));
        fail(cut.subject.error().message());
        co_return;
    }
    cut = CutPhoto();
    m_subject = subject;
    setStage(Stage::compositing, QStringLiteral("Compositing template…"));
    // The template's pictures are print-sized: read off the GUI thread, held at the canvas's size.
    auto read
        = [image = m_template.image, pixels = m_photoPixels] { return templatePictures(image, pixels, kCanvasSide); };
    const TemplatePictures pictures = co_await Co::runOn(passes(), delivery(), read);
    if (m_stage != Stage::compositing)
        co_return; // ended meanwhile
    takeTemplate(pictures);
}

void CompositingController::takeTemplate(const TemplatePictures& pictures)
{
    if (!pictures.background) {
        fail(QStringLiteral("Background template image not found"));
        return;
    }
    m_background = *pictures.background;
    m_overlay = pictures.overlay;
    const auto composite = TemplateCompositor::composite(m_subject, m_background, m_overlay, m_adjustment);
    if (!composite) {
        Log::shared().error(kCategory,
            QStringLiteral("processImage failed: %1 — photo=%2, template=%3")
                .arg(composite.error().message(), pixelSizeText(m_photoPixels), m_template.subfolder));
        fail(composite.error().message());
        return;
    }
    compositeChanged(*composite);
    setStage(Stage::ready);
}

void CompositingController::setAdjustment(const SubjectAdjustment& adjustment)
{
    if (!canEdit())
        return;
    m_adjustment = adjustment;
    recomposite();
}

void CompositingController::recomposite()
{
    const auto composite = TemplateCompositor::composite(m_subject, m_background, m_overlay, m_adjustment);
    if (!composite) {
        Log::shared().error(kCategory,
            QStringLiteral("recomposite failed: %1 — template=%2")
                .arg(composite.error().message(), m_template.subfolder));
        m_errorMessage = composite.error().message();
        emit changed();
        return;
    }
    compositeChanged(*composite);
    // A composite after a failed first one makes the screen ready.
    if (m_stage == Stage::failed)
        setStage(Stage::ready);
    else
        emit changed();
}

void CompositingController::setColorSettings(const ColorSettings& settings)
{
    if (!editable())
        return;
    m_colorSettings = settings;
    applyColor();
    emit changed();
}

// What colour passes start from, made once per composite on the worker: the
// pictures at full size and preview size, each with its auto enhancement.
struct CompositingController::ColorSources {
    quint64 composite = 0;
    std::optional<ColorPreview> whole; // the composite
    std::optional<ColorPreview> subject; // the cut-out, for "Subject Only"
    QImage backgroundProxy;
    std::optional<QImage> overlayProxy;
};

struct CompositingController::Colored {
    std::shared_ptr<const ColorSources> sources;
    std::expected<QImage, QString> image;
};

namespace {

struct ColorInput {
    std::shared_ptr<const CompositingController::ColorSources> sources;
    quint64 composite = 0;
    QImage rawComposite;
    QImage subject;
    QImage background;
    std::optional<QImage> overlay;
    SubjectAdjustment adjustment;
    ColorSettings settings;
};

} // namespace

void CompositingController::compositeChanged(QImage composite)
{
    m_rawComposite = std::move(composite);
    ++m_compositeGeneration;
    m_colorSources.reset();
    applyColor();
}

void CompositingController::applyColor()
{
    ++m_colorGeneration;
    if (m_colorSettings.isIdentity()) {
        m_result = m_rawComposite;
        return;
    }
    // The picture shown stays until the pass is through; a pass under way goes again with these settings.
    if (m_result.isNull())
        m_result = m_rawComposite;
    if (m_coloring || m_rawComposite.isNull())
        return;
    m_coloring = true;
    m_scope.spawn(colorPass());
}

namespace {

// The sources a pass needs, made from what is missing in `given`.
template <typename S>
std::shared_ptr<const S> sourcesFor(const ColorInput& in)
{
    const auto* given = in.sources.get();
    auto made = std::make_shared<S>(given ? *given : S{});
    made->composite = in.composite;
    if (!in.settings.subjectOnly && !made->whole)
        made->whole.emplace(in.rawComposite);
    if (in.settings.subjectOnly && !made->subject) {
        made->subject.emplace(in.subject);
        made->backgroundProxy = ColorAdjuster::previewProxy(in.background);
        if (in.overlay)
            made->overlayProxy = in.overlay->scaled(made->backgroundProxy.size(), Qt::IgnoreAspectRatio,
                Qt::SmoothTransformation); // the overlay is stretched over the canvas anyway
    }
    return made;
}

// One colour pass: preview size while the operator adjusts, full size to save.
template <typename S>
std::pair<std::shared_ptr<const S>, std::expected<QImage, QString>> colorWith(const ColorInput& in, bool fullSize)
{
    auto sources = sourcesFor<S>(in);
    if (!in.settings.subjectOnly) {
        const auto colored = fullSize ? sources->whole->fullSize(in.settings) : sources->whole->preview(in.settings);
        if (!colored)
            return {sources, std::unexpected(colored.error().message())};
        return {sources, *colored};
    }
    const ColorPreview& subject = *sources->subject;
    const auto colored = fullSize ? subject.fullSize(in.settings) : subject.preview(in.settings);
    const QImage& cutOut = colored ? *colored : (fullSize ? subject.full() : subject.proxy());
    const auto composite = fullSize
        ? TemplateCompositor::composite(cutOut, in.background, in.overlay, in.adjustment)
        : TemplateCompositor::composite(cutOut, sources->backgroundProxy, sources->overlayProxy, in.adjustment);
    if (!composite)
        return {sources, std::unexpected(composite.error().message())};
    return {sources, *composite};
}

} // namespace

Co::Task<> CompositingController::colorPass()
{
    for (;;) {
        const quint64 generation = m_colorGeneration;
        const ColorInput input{m_colorSources, m_compositeGeneration, m_rawComposite, m_subject, m_background,
            m_overlay, m_adjustment, m_colorSettings};
        auto job = [input] {
            auto [sources, image] = colorWith<ColorSources>(input, false);
            return Colored{std::move(sources), std::move(image)};
        };
        Colored colored = co_await Co::runOn(passes(), delivery(), job);
        ++m_colorPasses;
        if (colored.sources->composite == m_compositeGeneration)
            m_colorSources = colored.sources;
        if (m_stage == Stage::finished)
            break;
        if (generation != m_colorGeneration) {
            // Moved on meanwhile: neutral settings need no pass, any others get one more.
            if (m_colorSettings.isIdentity())
                break;
            continue;
        }
        if (colored.image) {
            m_result = *colored.image;
        } else {
            Log::shared().error(kCategory,
                QStringLiteral("applyColor failed: %1 — template=%2").arg(colored.image.error(), m_template.subfolder));
            m_errorMessage = colored.image.error();
        }
        break;
    }
    m_coloring = false;
    emit changed();
}

void CompositingController::saveJob()
{
    if (!canSaveJob())
        return;
    m_savingJob = true;
    emit changed();
    m_scope.spawn(saveJobTask());
}

Co::Task<> CompositingController::saveJobTask()
{
    // The job keeps the photo and its cut-out at full size: read and cut again, off the GUI thread.
    std::optional<CompositeJob> existing = m_existingJob;
    if (existing) {
        existing->adjustment = m_adjustment;
        existing->modifiedAt = QDateTime::currentDateTimeUtc();
    }
    auto job = [store = m_options.jobStore, existing, path = m_photoPath,
                   by = CutBy{m_options.modelPath, m_options.cutOut, m_decided},
                   made = CompositeJob::make(m_template.subfolder, m_template.resolvedTitle(), m_adjustment,
                       QFileInfo(m_photoPath).fileName(), m_uploadInfo)]() -> std::expected<void, JobStoreError> {
        // The images stored with a reopened job stay as they are.
        if (existing)
            return store.save(*existing, std::nullopt, std::nullopt);
        CutPhoto cut = readAndCut(path, by, 0);
        if (!cut.subject && cut.subject.error() != BackgroundRemover::RemovalError::noMaskGenerated)
            return std::unexpected(JobStoreError{cut.subject.error().message()});
        const QImage subject = cut.subject ? *cut.subject : SubjectCutout::uncut(cut.photo).image;
        return store.save(made, cut.photo, subject);
    };
    const std::expected<void, JobStoreError> saved = co_await Co::runOn(passes(), delivery(), job);
    m_savingJob = false;
    if (saved)
        m_jobSaved = true;
    else
        m_errorMessage = saved.error().message;
    emit changed();
    emit jobSaveFinished(saved.has_value());
}

void CompositingController::save()
{
    if (!canSave())
        return;
    if (m_result.isNull()) {
        finish(CompositingOutcome::original(m_photoPath, m_errorMessage));
        return;
    }
    m_saving = true;
    emit changed();
    m_scope.spawn(saveFullSize());
}

namespace {

/// What "Save" makes: the photo read and cut out again at full size, placed
/// on the template's pictures at theirs and coloured there; each full-size
/// picture is let go as soon as the next step has it.
struct FullSizeInput {
    QString path;
    CutBy by;
    CompositingTemplate::ImageSource image;
    SubjectAdjustment adjustment;
    ColorSettings settings;
};

struct FullSize {
    /// The composite; none when the photo or the template could not be read again.
    std::optional<QImage> image;
    /// Why there is none, or why it is not coloured.
    QString failure;
};

FullSize fullSizeComposite(const FullSizeInput& in)
{
    // The template's pictures first: the photo is decoded with no more pixels
    // than the canvas shows of it (a 24 MP photo placed on a print of 8 MP
    // is not held whole), and never fewer than the screen's cut-out has (a
    // photo the screen held whole is saved from the same pixels), then cut
    // out at that size.
    TemplatePictures pictures;
    bool asked = false;
    const DecodeSize placed = [&](QSize pixels) {
        pictures = templatePictures(in.image, pixels, 0);
        asked = true;
        if (!pictures.background || !(in.adjustment.scale > 0))
            return QSize();
        QSizeF shown
            = TemplateCompositor::placement(QSizeF(pixels), QSizeF(pictures.background->size()), in.adjustment).size();
        if (const double longer = std::max(shown.width(), shown.height()); longer > 0 && longer < kSubjectSide)
            shown *= kSubjectSide / longer;
        if (!(shown.width() < pixels.width() && shown.height() < pixels.height()))
            return QSize();
        return QSize(static_cast<int>(std::ceil(shown.width())), static_cast<int>(std::ceil(shown.height())));
    };
    CutPhoto cut = readAndCut(in.path, in.by, 0, false, placed);
    if (!cut.subject && cut.subject.error() != BackgroundRemover::RemovalError::noMaskGenerated)
        return {std::nullopt, cut.subject.error().message()};
    QImage subject = cut.subject ? std::move(*cut.subject) : SubjectCutout::uncut(cut.photo).image;
    cut = CutPhoto();
    if (!asked)
        pictures = templatePictures(in.image, subject.size(), 0);
    if (!pictures.background)
        return {std::nullopt, QStringLiteral("Background template image not found")};
    ColorInput input{nullptr, 0, QImage(), QImage(), std::move(*pictures.background), std::move(pictures.overlay),
        in.adjustment, in.settings};
    auto composite = TemplateCompositor::composite(subject, input.background, input.overlay, in.adjustment);
    if (!composite)
        return {std::nullopt, composite.error().message()};
    if (in.settings.isIdentity())
        return {std::move(*composite), {}};
    if (in.settings.subjectOnly) {
        input.subject = std::move(subject);
    } else {
        subject = QImage();
        input.background = QImage();
        input.overlay.reset();
        input.rawComposite = *composite;
    }
    auto colored = colorWith<CompositingController::ColorSources>(input, true).second;
    if (!colored)
        return {std::move(*composite), colored.error()}; // the composite, uncoloured
    return {std::move(*colored), {}};
}

} // namespace

Co::Task<> CompositingController::saveFullSize()
{
    auto job = [in = FullSizeInput{m_photoPath, CutBy{m_options.modelPath, m_options.cutOut, m_decided},
                    m_template.image, m_adjustment, m_colorSettings}] { return fullSizeComposite(in); };
    const FullSize made = co_await Co::runOn(passes(), delivery(), job);
    m_saving = false;
    if (m_stage == Stage::finished)
        co_return; // declined meanwhile
    if (!made.image) {
        Log::shared().error(
            kCategory, QStringLiteral("save failed: %1 — template=%2").arg(made.failure, m_template.subfolder));
        // The full-size pass could not be made: the original photo is kept, so nothing is lost.
        finish(CompositingOutcome::original(m_photoPath, made.failure));
        co_return;
    }
    if (!made.failure.isEmpty()) {
        Log::shared().error(
            kCategory, QStringLiteral("applyColor failed: %1 — template=%2").arg(made.failure, m_template.subfolder));
    }
    finish(composited(*made.image));
}

CompositingOutcome CompositingController::composited(const QImage& image) const
{
    CompositeMetadata metadata;
    metadata.image = image;
    metadata.templateSubfolder = m_template.subfolder;
    metadata.templateTitle = m_template.resolvedTitle();
    metadata.adjustment = m_adjustment;
    metadata.colorSettings = m_colorSettings;
    return CompositingOutcome::composited(m_photoPath, std::move(metadata));
}

void CompositingController::decline()
{
    if (!active())
        return;
    finish(CompositingOutcome::declined(m_photoPath));
}

void CompositingController::finish(CompositingOutcome outcome)
{
    setStage(Stage::finished);
    emit finished(outcome);
}
