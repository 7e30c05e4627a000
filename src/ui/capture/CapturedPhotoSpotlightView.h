#pragma once

#include "presentation/CaptureViewStyle.h"
#include "session/CaptureSessionStore.h"
#include "templates/VraxTemplate.h"
#include "templates/VraxTemplateRenderer.h"
#include "workflow/SlotRenderScheduler.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QBoxLayout;
class QPropertyAnimation;
class QScrollArea;
class ThumbnailStore;
class VraxTemplatePreview;

/// What the spotlight view shows besides the photos; the defaults are those
/// of the style "latest photo only".
struct SpotlightOptions {
    bool isSelecting = false;
    QSet<QUuid> selectedIDs;
    /// The selected photo inside the template (only where a strip is shown).
    bool useVraxTemplate = false;
    std::optional<VraxTemplate> vraxTemplate;
    QString vraxTemplateKey;
    VraxTemplateRenderer::Sources vraxSources;
    QString vraxSourcesKey;
    /// Drops on template slots are reported (`assignSlotRequested`); without, none are taken.
    bool acceptsSlotDrops = false;
    bool cellFillMode = false;
    bool showIndex = true;
    IndexCorner indexCorner = IndexCorner::topLeading;
    SelectionColorChoice selectionColor = SelectionColorChoice::accent;
    qreal thumbnailSize = 72;
    bool showFilename = false;
};

/// One thumbnail of the strip: the photo in a square with its number badge,
/// the current/ticked ring, the tick box in selection mode and the file name.
/// The picture comes from the store when the cell is drawn (asked for when it
/// is not there yet). A click reports `tapped`; a drag carries the photo's
/// identifier as plain text (upper-case UUID) and nothing else.
class SpotlightThumbnailCell final : public QWidget {
    Q_OBJECT
public:
    SpotlightThumbnailCell(
        const CapturedPhoto& photo, ThumbnailStore* pictures, int index, int count, QWidget* parent = nullptr);

    void setState(bool current, bool ticked, const SpotlightOptions& options);
    /// The cell's place in the list (newest first) of `count` photos.
    void setPosition(int index, int count);
    const CapturedPhoto& photo() const { return m_photo; }
    int index() const { return m_index; }
    /// The drag payload of a photo.
    static QString dragText(const QUuid& id);
    /// The ring of a cell: width 3 in the selection colour when current (ticked in selection mode), else 1.
    static int ringWidth(bool isSelecting, bool current, bool ticked);
    QSize sizeHint() const override;

signals:
    void tapped(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF squareRect() const;

    CapturedPhoto m_photo;
    ThumbnailStore* m_pictures;
    int m_index;
    int m_count;
    bool m_current = false;
    bool m_ticked = false;
    SpotlightOptions m_options;
    QPoint m_pressAt;
    bool m_pressed = false;
};

/// The session's photos as one large preview of the selected photo, with a
/// strip of thumbnails above it or to its right, or alone. It keeps no state
/// of the session: the host feeds the photos (newest first), the selected
/// index and the options, and hears back through the signals.
class CapturedPhotoSpotlightView final : public QWidget {
    Q_OBJECT
public:
    explicit CapturedPhotoSpotlightView(SpotlightStripLayout layout = SpotlightStripLayout::none,
        SlotRenderScheduler::Renderer renderer = SlotRenderScheduler::templateRenderer(), QWidget* parent = nullptr);

    /// Where the cells and the preview take their pictures; none draws no pictures.
    void setPictureStore(ThumbnailStore* pictures);
    void setPhotos(std::vector<CapturedPhoto> photos);
    /// The photo shown large; a value outside the list shows none.
    void setSelectedIndex(int index);
    void setStripLayout(SpotlightStripLayout layout);
    void setOptions(const SpotlightOptions& options);
    /// Placed before the preview in both strip layouts (the template sidebar); not owned across calls.
    void setLeadingPreviewContent(QWidget* content);

    /// How long the strip takes to scroll to a cell.
    static constexpr int kScrollMs = 250;

    /// The strip's height (horizontal) or width (vertical).
    static qreal stripBreadth(qreal thumbnailSize, bool showFilename);

    // Parts, for the host's tests.
    QList<SpotlightThumbnailCell*> cells() const;
    /// The template preview while it is shown, else null.
    VraxTemplatePreview* templatePreview() const;

signals:
    /// A thumbnail click outside selection mode moved the selection (the binding's write).
    void selectedIndexChanged(int index);
    /// After the selection moved: the clicked thumbnail's index.
    void thumbnailTapped(int index);
    /// A thumbnail click in selection mode.
    void toggleSelectRequested(const CapturedPhoto& photo);
    void previewDoubleClicked();
    /// A thumbnail (or any text) dropped on a template slot.
    void assignSlotRequested(const QString& payload, const QString& slotKey);

private:
    void rebuild();
    void rebuildCells();
    void syncCells();
    void pictureArrived(const QString& path);
    void refreshCells();
    void refreshPreview();
    void scrollToCell(int index, bool centred);
    void handleTap(int index);
    bool showsTemplate() const;

    std::vector<CapturedPhoto> m_photos;
    QPointer<ThumbnailStore> m_pictures;
    /// The cells by photo, kept across changes of the list: a new capture adds one cell, not all.
    QHash<QUuid, SpotlightThumbnailCell*> m_cells;
    int m_selectedIndex = 0;
    SpotlightStripLayout m_layout;
    SpotlightOptions m_options;
    QPointer<QWidget> m_leading;
    QPointer<QPropertyAnimation> m_scroll;
    QBoxLayout* m_outer = nullptr;
    QScrollArea* m_strip;
    QWidget* m_stripContent;
    QBoxLayout* m_stripLayout = nullptr;
    QWidget* m_previewHost;
    QWidget* m_plain;
    VraxTemplatePreview* m_template;
};
