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
    , m_jobs(std::make_unique<BackgroundJobs>(1))
{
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
    LoadedPhoto loaded = co_await Co::runOn(*m_jobs, this, job);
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
    m_rawComposite = *composite;
    applyColor();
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
    m_rawComposite = *composite;
    applyColor();
    // A composite after a failed first one makes the screen ready.
    if (m_stage == Stage::failed)
        setStage(Stage::ready);
    else
        emit changed();
}

void CompositingController::setColorSettings(const ColorSettings& settings)
{
    if (!active())
        return;
    m_colorSettings = settings;
    applyColor();
    emit changed();
}

void CompositingController::applyColor()
{
    if (m_colorSettings.isIdentity()) {
        m_result = m_rawComposite;
        return;
    }
    if (m_colorSettings.subjectOnly) {
        if (m_subject.isNull() || m_background.isNull())
            return;
        const auto coloured = ColorAdjuster::apply(m_colorSettings, m_subject);
        const auto composite
            = TemplateCompositor::composite(coloured ? *coloured : m_subject, m_background, m_overlay, m_adjustment);
        if (!composite) {
            Log::shared().error(kCategory,
                QStringLiteral("applyColor (subjectOnly) failed: %1 — template=%2")
                    .arg(composite.error().message(), m_template.subfolder));
            m_errorMessage = composite.error().message();
            return;
        }
        m_result = *composite;
        return;
    }
    if (m_rawComposite.isNull())
        return;
    const auto coloured = ColorAdjuster::apply(m_colorSettings, m_rawComposite);
    m_result = coloured ? *coloured : m_rawComposite;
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
    CompositeMetadata metadata;
    metadata.image = m_result;
    metadata.templateSubfolder = m_template.subfolder;
    metadata.templateTitle = m_template.resolvedTitle();
    metadata.adjustment = m_adjustment;
    metadata.colorSettings = m_colorSettings;
    finish(CompositingOutcome::composited(m_photoPath, std::move(metadata)));
}

void CompositingController::decline()
{
    if (!active())
        return;
    finish(CompositingOutcome::original(m_photoPath));
}

void CompositingController::finish(CompositingOutcome outcome)
{
    setStage(Stage::finished);
    emit finished(outcome);
}
