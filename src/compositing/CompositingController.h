#pragma once

#include "compositing/ColorSettings.h"
#include "compositing/CompositeJob.h"
#include "compositing/CompositingOutcome.h"
#include "compositing/CompositingTemplate.h"
#include "compositing/JobStore.h"
#include "compositing/SubjectAdjustment.h"
#include "foundation/async/CoTask.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

class JobQueue;

/// One photo composited onto one template set: the compositing screen's
/// state and operations, without a window. The capture workflow (or a tool)
/// calls start() with the photo's file and the template set and receives
/// finished() once: a composite with its metadata, the original photo when
/// the operator asks for it after compositing failed ("Save Original"), or
/// nothing ("Don't Save").
///
/// The screen holds its pictures at the size it shows them: the photo is read
/// (a JPEG decoded straight at about that size), cut out and the template's
/// pictures made off the GUI thread, once, so placement and colour changes
/// never repeat them; placement composites on the GUI thread from those.
/// The subject is decided once, on the copy shown: the full-size pictures of
/// "Save" and "Save Job" are cut along that same region, so what is saved is
/// what the operator approved.
/// Colour passes run on a worker, on the same pictures (at most one pass at a
/// time, always with the latest settings, so a drag never queues a
/// backlog). The full-size picture exists only in the one full-size pass that
/// "Save" makes on a worker (the photo read and cut out again, placed and
/// coloured on the template's full-size pictures) and is let go after; "Save
/// Job" reads the photo again the same way.
class CompositingController final : public QObject {
    Q_OBJECT

public:
    enum class Stage : std::uint8_t {
        idle, ///< not started
        removingBackground, ///< reading the photo and cutting the subject out
        compositing, ///< placing the subject on the template
        ready, ///< a composite exists
        failed, ///< no composite; the original can still be kept
        finished, ///< finished() was sent; nothing changes any more
    };
    Q_ENUM(Stage)

    struct Options {
        /// The segmentation model; empty for the program's own.
        QString modelPath;
        /// False composites the whole photo without cutting it out.
        bool cutOut = true;
        /// Where "Save Job" writes.
        JobStore jobStore;
    };

    explicit CompositingController(QObject* parent = nullptr);
    CompositingController(Options options, QObject* parent = nullptr);
    ~CompositingController() override;

    /// Starts the pipeline once; later calls are ignored. `existingJob` gives
    /// the placement to start from and is the job "Save Job" updates.
    void start(const QString& photoPath, CompositingTemplate compositingTemplate,
        std::optional<JobUploadInfo> uploadInfo = std::nullopt, std::optional<CompositeJob> existingJob = std::nullopt);

    Stage stage() const { return m_stage; }
    QString statusText() const { return m_statusText; }
    /// The last failure, kept until another one replaces it.
    QString errorMessage() const { return m_errorMessage; }
    QString photoPath() const { return m_photoPath; }
    /// The photo's own size (upright).
    QSize photoPixels() const { return m_photoPixels; }
    const QImage& subject() const { return m_subject; }
    const QImage& background() const { return m_background; }
    const std::optional<QImage>& overlay() const { return m_overlay; }
    const QImage& rawComposite() const { return m_rawComposite; }
    /// What is shown, at the size held: the composite itself with neutral
    /// colours, else the last colour pass. "Save" makes the full-size one.
    const QImage& result() const { return m_result; }
    /// A colour pass is under way; `changed` follows when it is through.
    bool isColoring() const { return m_coloring; }
    /// "Save" is colouring the full composite; `finished` follows.
    bool isSaving() const { return m_saving; }
    /// Colour passes run so far (a drag runs far fewer than it has moves).
    int colorPassesRun() const { return m_colorPasses; }
    SubjectAdjustment adjustment() const { return m_adjustment; }
    ColorSettings colorSettings() const { return m_colorSettings; }
    bool jobSaved() const { return m_jobSaved; }
    const CompositingTemplate& compositingTemplate() const { return m_template; }

    bool canEdit() const { return editable() && !m_subject.isNull() && !m_background.isNull(); }
    bool canColor() const { return editable() && !m_rawComposite.isNull(); }
    bool canSaveJob() const { return editable() && !m_subject.isNull() && !m_jobSaved && !m_savingJob; }
    /// "Save Job" is storing the job; `jobSaveFinished` follows.
    bool isSavingJob() const { return m_savingJob; }
    /// "Save" hands on the composite when there is one, else the original.
    bool canSave() const { return editable() && m_stage != Stage::removingBackground && m_stage != Stage::compositing; }

    /// A new placement: composited again and coloured.
    void setAdjustment(const SubjectAdjustment& adjustment);
    /// New colour settings: the colour pass again.
    void setColorSettings(const ColorSettings& settings);
    /// Stores the job (photo, cut-out and placement; a reopened job only its
    /// new placement) off the GUI thread; jobSaved() turns true only when the
    /// store wrote it, and `jobSaveFinished` says how it ended.
    void saveJob();
    /// Ends with the composite, or with the original photo and the failure
    /// when there is no composite ("Save Original").
    void save();
    /// "Don't Save": ends without a composite; a job saved before stays saved.
    void decline();

    /// What colour passes start from (defined with the passes).
    struct ColorSources;
    /// The template's pictures at the size held (defined with the passes).
    struct TemplatePictures;

    /// The job queue photos are cut out and coloured on, shared by every
    /// controller (tests wait for it to drain).
    JobQueue& jobs() const;

signals:
    void stageChanged(CompositingController::Stage stage);
    /// Any state the screen shows changed.
    void changed();
    void finished(const CompositingOutcome& outcome);
    /// "Save Job" ended: stored, or not (`errorMessage` says why).
    void jobSaveFinished(bool saved);

private:
    struct Colored;

    bool active() const { return m_stage != Stage::idle && m_stage != Stage::finished; }
    bool editable() const { return active() && !m_saving; }
    Co::Task<> processImage();
    Co::Task<> colorPass();
    Co::Task<> saveFullSize();
    Co::Task<> saveJobTask();
    void takeTemplate(const TemplatePictures& pictures);
    void setStage(Stage stage, const QString& statusText = {});
    void fail(const QString& message);
    void recomposite();
    void applyColor();
    void compositeChanged(QImage composite);
    void finish(CompositingOutcome outcome);
    CompositingOutcome composited(const QImage& image) const;

    Options m_options;
    CompositingTemplate m_template;
    std::optional<JobUploadInfo> m_uploadInfo;
    std::optional<CompositeJob> m_existingJob;
    QString m_photoPath;
    Stage m_stage = Stage::idle;
    QString m_statusText;
    QString m_errorMessage;
    QSize m_photoPixels;
    QImage m_subject;
    /// The subject's region as decided on the copy shown (null: no subject);
    /// the full-size pictures are cut along it. None until the cut-out is through.
    std::optional<QImage> m_decided;
    QImage m_background;
    std::optional<QImage> m_overlay;
    QImage m_rawComposite;
    QImage m_result;
    SubjectAdjustment m_adjustment = SubjectAdjustment::identity;
    ColorSettings m_colorSettings = ColorSettings::identity;
    bool m_jobSaved = false;
    std::shared_ptr<const ColorSources> m_colorSources; // proxies of the current composite
    quint64 m_compositeGeneration = 0;
    quint64 m_colorGeneration = 0;
    bool m_coloring = false;
    bool m_saving = false;
    bool m_savingJob = false;
    int m_colorPasses = 0;
    Co::Scope m_scope;
};
