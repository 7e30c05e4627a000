#pragma once

#include "compositing/CompositeJob.h"
#include "compositing/JobStore.h"
#include "compositing/SubjectEditorModel.h"
#include "service/TemplateSet.h"

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <optional>

/// The job preview without its widgets: one saved job reopened on its
/// template set, its subject placed again, moved to another set, reverted,
/// saved as a new job or over itself. Files are read and written off the GUI
/// thread; every state change ends in `changed`.
///
/// The placement is kept as the fractions the job stores (the editor model),
/// so a canvas that is resized or re-fitted to another template never moves
/// the subject on the template.
class JobPreview final : public QObject {
    Q_OBJECT
public:
    /// Space kept around the canvas in each dimension: 24 points on each side.
    static constexpr double kCanvasMargin = 48;
    static inline const QString kLoadingText = QStringLiteral("Loading\u2026");
    static inline const QString kRemovingText = QStringLiteral("Removing background\u2026");

    /// The template images that go with a subject: landscape when it is
    /// wider than high, portrait otherwise (a square one too).
    struct TemplateKeys {
        QString background;
        QString overlay;
    };
    static TemplateKeys keysFor(QSizeF subjectPixels);

    explicit JobPreview(CompositeJob job, JobStore store = {}, QString modelPath = {}, QObject* parent = nullptr);

    /// The job as last stored by this page: the opened one, then what
    /// Overwrite wrote over it.
    const CompositeJob& job() const { return m_job; }

    const std::optional<QImage>& subject() const { return m_subject; }
    const std::optional<QImage>& bgTemplate() const { return m_background; }
    const std::optional<QImage>& overlayTemplate() const { return m_overlay; }
    bool loadFailed() const { return m_loadFailed; }
    bool isLoading() const { return m_isLoading; }
    const QString& loadingStatus() const { return m_loadingStatus; }

    /// While locked the canvas takes no gestures; saving and switching still work.
    bool isLocked() const { return m_isLocked; }
    void setLocked(bool locked);

    /// The placement the canvas edits; call placementEdited() after a gesture.
    SubjectEditorModel& placement() { return m_placement; }
    SubjectAdjustment adjustment() const { return m_placement.adjustment(); }
    void placementEdited() { emit changed(); }
    /// The double-tap reset; nothing while locked.
    void resetPlacement();

    const SubjectAdjustment& savedAdjustment() const { return m_savedAdjustment; }
    const QString& currentSubfolder() const { return m_currentSubfolder; }
    const QString& savedSubfolder() const { return m_savedSubfolder; }
    const QString& currentTitle() const { return m_currentTitle; }
    const QString& savedTitle() const { return m_savedTitle; }
    /// The page title: the set shown, or the job's title before one is known.
    QString title() const;

    /// The placement or the template set differs from the one last loaded or
    /// saved (exactly; the title does not count).
    bool hasChanges() const;

    /// Width over height of the background in pixels; 1 without one or without height.
    double bgAspect() const;
    /// The largest size of the background's aspect inside `size`; `size` itself when it is empty.
    QSizeF fitSize(QSizeF size) const;
    /// The area left for the canvas in an area of `size`, never below zero.
    static QSizeF availableArea(QSizeF size);
    /// The canvas for an area of `size`.
    QSizeF canvasSize(QSizeF size) const { return fitSize(availableArea(size)); }
    /// The same for a background of `backgroundPixels`.
    static QSizeF canvasFor(QSizeF size, QSizeF backgroundPixels);

    /// Reads the placement and set from the job, then its subject (cut out of
    /// the photo again, and stored, when it has none) and the set's images.
    void load();
    /// The current set's images for the subject again; a set without a
    /// background keeps the one shown, a missing overlay clears it.
    void reloadTemplateImages();
    void switchTemplate(const TemplateSet& set);
    /// Back to the placement, set and title last loaded or saved.
    void revert();
    /// Stores the placement on the shown set as a new job with the opened
    /// job's photo (its file copied as it is) and the subject.
    void saveAsNew();
    /// Stores the placement and set over the opened job; its photo, subject,
    /// id and creation time stay.
    void overwriteJob();

    bool isSaving() const { return m_saving; }
    /// Loading, saving or reading template images.
    bool isBusy() const { return m_isLoading || m_saving || m_templateLookups > 0; }
    /// Why the last save failed ("Error: ..."); empty after one that worked.
    const QString& saveError() const { return m_saveError; }

signals:
    void changed();

private:
    struct Snapshot {
        SubjectAdjustment adjustment;
        QString subfolder;
        QString title;
    };

    /// The subject step's result for the load `generation`; without one, `otherwise`.
    void takeSubject(quint64 generation, const std::optional<QImage>& subject, void (JobPreview::*otherwise)());
    void cutOutAgain();
    void fail();
    void finishSave(const Snapshot& saved, const QString& error);

    CompositeJob m_job;
    JobStore m_store;
    QString m_modelPath;

    std::optional<QImage> m_subject;
    std::optional<QImage> m_background;
    std::optional<QImage> m_overlay;
    bool m_loadFailed = false;
    bool m_isLoading = true;
    QString m_loadingStatus = kLoadingText;
    bool m_isLocked = true;
    SubjectEditorModel m_placement;
    SubjectAdjustment m_savedAdjustment;
    QString m_currentSubfolder;
    QString m_savedSubfolder;
    QString m_currentTitle;
    QString m_savedTitle;

    bool m_loadPending = false;
    quint64 m_loadGeneration = 0;
    quint64 m_templateGeneration = 0;
    int m_templateLookups = 0;
    bool m_saving = false;
    QString m_saveError;
};
