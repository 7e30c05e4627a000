#pragma once

#include "templates/VraxAddLayerKind.h"
#include "templates/VraxEditedCopy.h"
#include "templates/VraxTemplate.h"
#include "templates/VraxTemplateSerializer.h"

#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class DefaultsStore;

/// What a layer-editor page of the Beta tab holds and does, apart from its
/// widgets: the template under edit (its path kept in the user defaults),
/// the load, the save status, the active layer, and every write. Each write
/// runs the same sequence: the operation's checks, its log line, the edited
/// copy as destination (asking before it replaces an earlier copy), one
/// serializer call, then the status and a reload of the written file, all
/// done before the call returns. GUI thread only.
class VraxLayerEditPage final : public QObject {
    Q_OBJECT
public:
    /// Where the page's two values live and what an empty path is called.
    struct Keys {
        QString lastPath;
        QString panelShown;
        QString noPathMessage;
    };
    static Keys layerEditorKeys();
    static Keys simpleEditorKeys();

    using FrameEdits = std::map<int, QRectF>;
    /// Asked before a first write would replace an existing edited copy;
    /// true lets it go ahead. Without it such a write is refused.
    using ConfirmReplace = std::function<bool(const QString& destination)>;
    /// The frame the operator sees for a layer, unsaved edits included; none when it is the file's.
    using ShownFrame = std::function<std::optional<QRectF>(int index)>;

    VraxLayerEditPage(Keys keys, DefaultsStore& store, QObject* parent = nullptr);

    // --- State -------------------------------------------------------------
    QString selectedPath() const;
    /// Stores the path; a different one loads its template.
    void setSelectedPath(const QString& path);
    bool panelShown() const;
    void setPanelShown(bool shown);

    const std::optional<VraxTemplate>& loadedTemplate() const { return m_template; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    const std::optional<SaveStatus>& saveStatus() const { return m_saveStatus; }
    void dismissSaveStatus();

    std::optional<int> activeLayerIndex() const { return m_activeLayer; }
    void setActiveLayerIndex(std::optional<int> index);

    void setConfirmReplace(ConfirmReplace confirm) { m_confirmReplace = std::move(confirm); }
    /// A new picture is fitted around the frame the operator sees, not the one last saved.
    void setShownFrame(ShownFrame shown) { m_shownFrame = std::move(shown); }

    // --- Loading and frames ------------------------------------------------
    /// Reads the template; an empty path changes nothing.
    void loadTemplate(const QString& path);
    /// When the page is shown: loads the stored path unless a template is loaded.
    void appear();
    /// The full editor's save: true when the edited copy was written.
    bool saveFrameEdits(const FrameEdits& edits);
    /// The simple editor's save: as saveFrameEdits, but an empty map writes nothing.
    bool saveLayerFrames(const FrameEdits& edits);

    // --- Layer operations of the simple page --------------------------------
    void moveLayer(int index, int step);
    /// The sidebar's delete button: logs and asks (pendingDeleteIndex).
    void requestDelete(int index);
    std::optional<int> pendingDeleteIndex() const { return m_pendingDelete; }
    QString deleteDialogTitle() const;
    /// The dialog's "Delete Layer": deletes the pending layer, then closes.
    void confirmDelete();
    /// "Cancel" or any other dismissal.
    void cancelDelete();
    void deleteLayer(int index);
    void addLayer(AddLayerKind kind);
    void updateTextbox(int index, const VraxTemplateSerializer::TextboxEdits& edits);
    void updateStamp(int index, const VraxTemplateSerializer::StampEdits& edits);

    // --- Graphic replacement -------------------------------------------------
    /// The sidebar's "Replace Graphic…": opens the graphics picker for the layer.
    void requestGraphicReplacement(int index);
    std::optional<int> replacingLayer() const { return m_replacingLayer; }
    std::optional<int> pendingReplacementIndex() const { return m_pendingReplacement; }
    const QString& pickerTitle() const { return m_pickerTitle; }
    /// The picker sheet closed, whatever the reason.
    void graphicsPickerClosed();
    /// The picker confirmed a file (or the value was reset): applies it to
    /// the pending layer, then clears the pick.
    void setPickedGraphicPath(const std::optional<QString>& path);
    void applyGraphicReplacement(int layerIndex, const QString& newFilepath);

signals:
    /// Any of the values above changed.
    void changed();
    /// The template was read again (after a pick or a write).
    void templateLoaded();
    /// A layer was removed from the file: unsaved edits of later layers move down.
    void layerDeleted(int index);
    /// A new picture's frame was written for the layer: an unsaved frame of it is stale.
    void layerFrameWritten(int index);
    /// pendingDeleteIndex was set: the page asks.
    void deleteConfirmationRequested();
    /// replacingLayer was set: the page shows the graphics picker.
    void graphicsPickerRequested();

private:
    using Write = std::function<VraxTemplateSerializer::Result<void>(const QString& from, const QString& to)>;
    /// Runs the write sequence after the operation's own checks; true when written.
    bool write(const Write& serializerCall, const std::function<void()>& beforeReload = {});
    bool saveFrames(const FrameEdits& edits);
    /// A text-box or stamp edit: the path check, its log line, the write.
    void propertyEdit(const QString& logLine, const Write& serializerCall);
    void setStatus(SaveStatus status);

    Keys m_keys;
    DefaultsStore& m_store;
    ConfirmReplace m_confirmReplace;
    ShownFrame m_shownFrame;
    std::optional<VraxTemplate> m_template;
    std::optional<QString> m_loadError;
    std::optional<SaveStatus> m_saveStatus;
    std::optional<int> m_activeLayer;
    std::optional<int> m_pendingDelete;
    std::optional<int> m_replacingLayer;
    std::optional<int> m_pendingReplacement;
    std::optional<QString> m_pickedGraphicPath;
    QString m_pickerTitle = QStringLiteral("Replace Graphic");
};
