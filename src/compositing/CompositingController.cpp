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

namespace {

constexpr const char* kCategory = "compositing";

/// What the background job hands back: the upright photo and its cut-out.
struct LoadedPhoto {
    QImage photo;
    std::expected<QImage, BackgroundRemoverError> subject = QImage();
};

LoadedPhoto loadAndCut(const QString& path, const QString& modelPath, bool cutOut)
{
    LoadedPhoto loaded;
    QFile file(path);
    std::optional<QImage> photo;
    if (file.open(QIODevice::ReadOnly))
        photo = PlatformImage::from(file.readAll());
    if (!photo || photo->isNull()) {
        loaded.subject = std::unexpected(BackgroundRemoverError{
            BackgroundRemover::RemovalError::noCGImage, QStringLiteral("cannot read the photo %1").arg(path)});
        return loaded;
    }
    loaded.photo = *photo;
    if (!cutOut) {
        loaded.subject = SubjectCutout::uncut(loaded.photo).image;
        return loaded;
    }
    loaded.subject = BackgroundRemover::removeBackground(
        loaded.photo, modelPath.isEmpty() ? SegmentationModel::defaultPath() : modelPath);
    return loaded;
}

QString pixelSizeText(const QImage& image)
{
    const QSizeF size = PlatformImage::pixelSize(image);
    const auto number = [](double v) {
        const QString text = NumberText::shortest(v);
        return text.contains(QLatin1Char('.')) ? text : text + QStringLiteral(".0");
    };
    return QStringLiteral("(%1, %2)").arg(number(size.width()), number(size.height()));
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
JobQueue& passes()
{
    static auto* queue = new BackgroundJobs(2); // never destroyed: nothing at the program's end waits for it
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
    auto job = [path = m_photoPath, model = m_options.modelPath, cutOut = m_options.cutOut] {
        return loadAndCut(path, model, cutOut);
    };
    LoadedPhoto loaded = co_await Co::runOn(passes(), delivery(), job);
    if (m_stage != Stage::removingBackground)
        co_return; // ended (declined) while the photo was being cut out
    m_photo = loaded.photo;
    if (!loaded.subject) {
        const BackgroundRemoverError& error = loaded.subject.error();
        if (error == BackgroundRemover::RemovalError::noMaskGenerated) {
            Log::shared().info(kCategory,
                QStringLiteral("no segmentation mask — using original photo unmasked (template=%1)")
                    .arg(m_template.subfolder));
            takeCutOut(SubjectCutout::uncut(m_photo).image);
        } else {
            Log::shared().error(kCategory,
                QStringLiteral("processImage failed: %1 — photo=%2, template=%3")
                    .arg(error.message(), pixelSizeText(m_photo), m_template.subfolder));
            fail(error.message());
        }
        co_return;
    }
    takeCutOut(*loaded.subject);
}

void CompositingController::takeCutOut(const QImage& subject)
{
    m_subject = subject;
    setStage(Stage::compositing, QStringLiteral("Compositing template…"));
    const QSize pixels = m_subject.size();
    std::optional<QImage> background;
    if (m_template.image)
        background = m_template.image(CompositingTemplate::backgroundKey(pixels));
    if (!background || background->isNull()) {
        fail(QStringLiteral("Background template image not found"));
        return;
    }
    m_background = *background;
    m_overlay = m_template.image(CompositingTemplate::overlayKey(pixels));
    if (m_overlay && m_overlay->isNull())
        m_overlay.reset();
    const auto composite = TemplateCompositor::composite(m_subject, m_background, m_overlay, m_adjustment);
    if (!composite) {
        Log::shared().error(kCategory,
            QStringLiteral("processImage failed: %1 — photo=%2, template=%3")
                .arg(composite.error().message(), pixelSizeText(m_photo), m_template.subfolder));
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

std::expected<void, JobStoreError> CompositingController::saveJob()
{
    if (!canSaveJob())
        return std::unexpected(JobStoreError{QStringLiteral("there is nothing to save as a job")});
    std::expected<void, JobStoreError> saved;
    if (m_existingJob) {
        CompositeJob job = *m_existingJob;
        job.adjustment = m_adjustment;
        job.modifiedAt = QDateTime::currentDateTimeUtc();
        // The images stored with the job stay as they are.
        saved = m_options.jobStore.save(job, std::nullopt, std::nullopt);
    } else {
        const CompositeJob job = CompositeJob::make(m_template.subfolder, m_template.resolvedTitle(), m_adjustment,
            QFileInfo(m_photoPath).fileName(), m_uploadInfo);
        saved = m_options.jobStore.save(job, m_photo, m_subject);
    }
    if (saved)
        m_jobSaved = true;
    else
        m_errorMessage = saved.error().message;
    emit changed();
    return saved;
}

void CompositingController::save()
{
    if (!canSave())
        return;
    if (m_result.isNull()) {
        finish(CompositingOutcome::original(m_photoPath, m_errorMessage));
        return;
    }
    if (m_colorSettings.isIdentity()) {
        finish(composited(m_rawComposite));
        return;
    }
    m_saving = true;
    emit changed();
    m_scope.spawn(saveColored());
}

Co::Task<> CompositingController::saveColored()
{
    const ColorInput input{m_colorSources, m_compositeGeneration, m_rawComposite, m_subject, m_background, m_overlay,
        m_adjustment, m_colorSettings};
    auto job = [input] {
        auto [sources, image] = colorWith<ColorSources>(input, true);
        return Colored{std::move(sources), std::move(image)};
    };
    Colored colored = co_await Co::runOn(passes(), delivery(), job);
    m_saving = false;
    if (m_stage == Stage::finished)
        co_return; // declined meanwhile
    if (!colored.image) {
        Log::shared().error(kCategory,
            QStringLiteral("applyColor failed: %1 — template=%2").arg(colored.image.error(), m_template.subfolder));
        finish(composited(m_rawComposite));
        co_return;
    }
    finish(composited(*colored.image));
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
