/*
 * Shows attached phones and tablets, the media of the selected one, and this computer's photo
 * library as pages of one stack. ICCCameraManager holds the devices, items, selected device and
 * errors; its changed signal makes each view read that state again and redraw. User actions either
 * go straight to the manager or alter the view's own selection and filter, and then run the same
 * update. In the media view the grid, the counts, the deletion and the inspector all work from
 * filteredItems, so they agree on what is shown and in which order. Constructors build their
 * widgets first and call the update last, because it touches nearly all of them.
 */
#include "ui/phones/ICCCameraView.h"

#include "media/LocalPhotosManager.h"
#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "ui/common/DatePickerField.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"
#include "ui/common/ThemedSegmentedPicker.h"
#include "ui/detail/PhotoPagesPresenter.h"
#include "ui/library/LocalPhotosView.h"
#include "ui/photogrid/PhotoGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton* toolButton(const QString& text, QStringView symbol, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(ui::symbolIcon(symbol, *button));
    button->setText(text);
    return button;
}

QLabel* secondaryLabel(const QString& text, ui::TextStyle style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Also used for the device's model under the title, which must not be read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui::textStyleFont(parent->font(), style));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// A column centred in its page: a symbol over lines of secondary text.
QWidget* stateColumn(QStringView symbol, const QList<std::pair<QString, ui::TextStyle>>& lines, QWidget* parent)
{
    auto* state = new QWidget(parent);
    auto* column = new QVBoxLayout(state);
    column->setSpacing(8);
    // This stretch and the one after the lines share the spare height equally, which keeps the
    // column in the middle.
    column->addStretch();
    auto* mark = new QLabel(state);
    mark->setAlignment(Qt::AlignCenter);
    ui::showSymbol(*mark, symbol, 40, QPalette::PlaceholderText);
    column->addWidget(mark);
    for (const auto& [text, style] : lines)
        column->addWidget(secondaryLabel(text, style, state));
    column->addStretch();
    return state;
}

// A warning line on a band a shade off the theme's ground.
QLabel* band(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui::textStyleFont(parent->font(), ui::TextStyle::caption));
    label->setWordWrap(true);
    label->setContentsMargins(12, 6, 12, 6);
    // Without this the label would not paint its Window colour, and the band would not show.
    label->setAutoFillBackground(true);
    // The colour is worked out again for the theme passed in: the veil colour at 6 percent laid
    // over the background.
    ui::followTheme(*label, QPalette::Window, [](AppTheme theme) {
        QColor shade = ::palette(theme).veil;
        shade.setAlphaF(0.06f);
        return composited(shade, ::palette(theme).background);
    });
    ui::followTextColor(*label, &ThemePalette::warningText);
    return label;
}

// The ending for an English noun after a count: 0 gives "s", 1 gives nothing, 2 gives "s".
QString plural(int count)
{
    return count == 1 ? QString() : QStringLiteral("s");
}

} // namespace

// ---- device list

ICCDeviceListView::ICCDeviceListView(
    ICCCameraManager& manager, std::function<void()> onThisDeviceTapped, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 12, 12);
    auto* title = new QLabel(tr("iPhone / iPad"), this);
    QFont titleFont = ui::textStyleFont(font(), ui::TextStyle::title2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch();
    // The photo library of this computer opens from here.
    m_thisDevice = toolButton(tr("This Computer"), u"photo.on.rectangle", this);
    m_thisDevice->setObjectName(QStringLiteral("thisDeviceButton"));
    connect(m_thisDevice, &QToolButton::clicked, this, [onThisDeviceTapped] {
        if (onThisDeviceTapped)
            onThisDeviceTapped();
    });
    // Without a callback there is nowhere to go, so the button is hidden. It already has a parent,
    // so setVisible cannot turn it into a window of its own.
    m_thisDevice->setVisible(bool(onThisDeviceTapped));
    header->addWidget(m_thisDevice);
    m_rescan = toolButton(tr("Rescan"), u"arrow.clockwise", this);
    m_rescan->setObjectName(QStringLiteral("rescanButton"));
    // The button does not touch the rows; they are refilled when the manager emits changed.
    connect(m_rescan, &QToolButton::clicked, &m_manager, &ICCCameraManager::startSearching);
    header->addWidget(m_rescan);
    layout->addLayout(header);

    auto* section = new QLabel(tr("Connected Devices"), this);
    section->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    section->setForegroundRole(QPalette::PlaceholderText);
    section->setContentsMargins(16, 4, 16, 4);
    layout->addWidget(section);
    m_empty = stateColumn(u"cable.connector",
        {{tr("No USB devices found"), ui::TextStyle::subheadline},
            {tr("Plug in an unlocked device and tap \"Trust\" when prompted."), ui::TextStyle::caption}},
        this);
    layout->addWidget(m_empty);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("deviceList"));
    m_list->setIconSize(QSize(28, 28));
    m_list->setSpacing(4);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The id is copied out first, because selecting can lead to changed, and update then
        // clears the list and deletes the item. The device is looked up by id among the current
        // ones, so a row whose device has gone selects nothing.
        const QString id = item->data(Qt::UserRole).toString();
        for (const auto& device : m_manager.devices()) {
            if (device.id == id) {
                m_manager.select(device);
                // Leaves the loop at once, since the selection may have altered the list being
                // walked.
                return;
            }
        }
    });
    layout->addWidget(m_list, 1);
    connect(&m_manager, &ICCCameraManager::changed, this, &ICCDeviceListView::update);
    // Devices found before this view existed send no further signal, so the first fill is done by
    // hand.
    update();
}

bool ICCDeviceListView::showsEmptyState() const
{
    // Asks for the view's own hide flag rather than isVisible, so the answer also holds while the
    // window is not on screen.
    return !m_empty->isHidden();
}

// Rebuilds all rows from the manager's devices instead of patching them, so nothing but the device
// id needs to be kept in a row. This name hides QWidget::update, so a call here refills the list
// and is not a plain repaint.
void ICCDeviceListView::update()
{
    m_list->clear();
    for (const auto& device : m_manager.devices()) {
        // Passing m_list as the parent appends the row and hands its ownership to the list; clear
        // deletes it. The text is the name alone, or name and model on two lines when a model is
        // known.
        auto* row = new QListWidgetItem(ui::symbolIcon(u"iphone", *m_list),
            device.model.isEmpty() ? device.name : device.name + u'\n' + device.model, m_list);
        row->setData(Qt::UserRole, device.id);
        row->setToolTip(ui::plainToolTip(device.address.port));
    }
    const bool empty = m_manager.devices().empty();
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
}

// ---- media view

ICCDeviceDetailView::ICCDeviceDetailView(
    ICCCameraManager& manager, ThemeManager& themes, Confirm confirm, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_confirm(std::move(confirm))
    , m_model([&manager](const QString& id) { return manager.thumbnail(id); },
          [this](const QString& id) {
              // The model knows only ids, while the manager wants the whole item, so update keeps
              // this map of the items shown. An id that has left the filtered list requests
              // nothing.
              if (const auto found = m_itemsById.constFind(id); found != m_itemsById.cend())
                  m_manager.requestThumbnailIfNeeded(*found);
          })
{
    // An empty function means the caller wants the standard question; after this block m_confirm
    // can be called without a check.
    if (!m_confirm) {
        m_confirm = [](QWidget* parent, int count) {
            QMessageBox box(QMessageBox::Warning, tr("Delete %1 item%2?").arg(count).arg(plural(count)),
                tr("This permanently removes the selected photos from the device."), QMessageBox::Cancel, parent);
            box.addButton(tr("Delete"), QMessageBox::DestructiveRole);
            // The added button has no standard code, so the test is against Cancel. Escape and
            // closing the box also count as Cancel, which leaves the deletion undone.
            return box.exec() != QMessageBox::Cancel;
        };
    }
    // Made before the first update, which ends by refreshing it.
    m_inspector = new PhotoPagesPresenter([this] { return inspectorSource(); }, this);
    connect(m_inspector, &PhotoPagesPresenter::indexChanged, this, &ICCDeviceDetailView::inspectedIndexChanged);
    // Thumbnails arrive for many cells, so the inspector is refreshed only when the arriving one
    // belongs to the item on its current page.
    connect(&m_manager, &ICCCameraManager::thumbnailArrived, m_inspector, [this](const QString& id) {
        const auto items = filteredItems();
        // The index may be none while closed, or lie past the end after the list has shrunk, so
        // both are checked before the lookup.
        const auto index = m_inspector->index();
        if (index && *index < int(items.size()) && items[std::size_t(*index)].id == id)
            m_inspector->refresh();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(buildFilterBar(themes));
    // Starts empty; update sets the text and shows the band only while the manager holds an error.
    m_errorBand = band({}, this);
    m_errorBand->setObjectName(QStringLiteral("errorBand"));
    layout->addWidget(m_errorBand);
    m_locked = band(tr("Device reports locked \u2014 deletions may be refused. Try anyway."), this);
    m_locked->setObjectName(QStringLiteral("lockedNotice"));
    layout->addWidget(m_locked);

    m_contents = new QStackedWidget(this);
    m_opening = new QWidget(m_contents);
    {
        auto* column = new QVBoxLayout(m_opening);
        column->setSpacing(12);
        column->addStretch();
        auto* spinner = new QProgressBar(m_opening);
        // Equal ends make the bar a busy indicator, as the time to open a session is not known.
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(200);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addWidget(secondaryLabel(tr("Opening session\u2026"), ui::TextStyle::subheadline, m_opening));
        column->addStretch();
    }
    m_waiting = stateColumn(u"photo",
        {{tr("Waiting for photos\u2026"), ui::TextStyle::subheadline},
            {tr("The device may still be enumerating its catalog."), ui::TextStyle::caption}},
        m_contents);
    m_noMatch
        = stateColumn(u"photo.stack", {{tr("No items match your filters"), ui::TextStyle::subheadline}}, m_contents);
    m_grid = new PhotoGrid(&m_model, PhotoGrid::Options(), m_contents);
    m_grid->setObjectName(QStringLiteral("mediaGrid"));
    // The selection is painted over the tiles from m_selectedIDs and is not part of the model, so
    // a change in it needs a repaint, not new cells.
    m_grid->setCellOverlay([this](QPainter& painter, const QRectF& tile, const QModelIndex& index) {
        paintSelection(painter, tile, index);
    });
    // Tap and double tap split the two modes: a tap toggles an item only while selecting, a double
    // tap opens the inspector only while not selecting.
    m_grid->setOnTap([this](const PhotoGridItem& item) {
        if (m_isSelecting)
            toggle(item.id);
    });
    m_grid->setOnDoubleTap([this](const PhotoGridItem& item) {
        if (m_isSelecting)
            return;
        // The row can serve as the inspector's index because update fills the model in the order
        // of filteredItems, the list the inspector pages through.
        if (const auto row = m_model.rowOf(item.id))
            m_inspector->open(*row);
    });
    // The cast gives the braced list a single element type; PhotoGrid* and QWidget* would not
    // deduce together.
    for (QWidget* page : {m_opening, m_waiting, m_noMatch, static_cast<QWidget*>(m_grid)})
        m_contents->addWidget(page);
    layout->addWidget(m_contents, 1);

    connect(&m_manager, &ICCCameraManager::changed, this, &ICCDeviceDetailView::update);
    connect(&m_manager, &ICCCameraManager::thumbnailArrived, this,
        [this](const QString& id) { m_model.thumbnailChanged(id); });
    update();
}

ICCDeviceDetailView::~ICCDeviceDetailView() = default;

QWidget* ICCDeviceDetailView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 12);
    m_back = toolButton(tr("Devices"), u"chevron.left", header);
    m_back->setObjectName(QStringLiteral("backButton"));
    // Only deselects the device. ICCCameraView::updatePage then removes this whole view once the
    // manager reports the change.
    connect(m_back, &QToolButton::clicked, &m_manager, &ICCCameraManager::deselect);
    m_cancel = toolButton(tr("Cancel"), u"xmark", header);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(m_cancel, &QToolButton::clicked, this, &ICCDeviceDetailView::exitSelectionMode);
    row->addWidget(m_back);
    row->addWidget(m_cancel);
    row->addStretch();
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("deviceTitle"));
    m_title->setTextFormat(Qt::PlainText); // the device's own name
    m_title->setFont(ui::textStyleFont(font(), ui::TextStyle::headline));
    m_title->setAlignment(Qt::AlignCenter);
    m_subtitle = secondaryLabel({}, ui::TextStyle::caption, header);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addLayout(titles);
    row->addStretch();
    m_select = toolButton(tr("Select"), u"checkmark.circle", header);
    m_select->setObjectName(QStringLiteral("selectButton"));
    connect(m_select, &QToolButton::clicked, this, [this] {
        // Back, Select and Refresh give way to Cancel and Delete in update, so the flag is all
        // that needs setting.
        m_isSelecting = true;
        update();
    });
    m_refresh = toolButton(tr("Refresh"), u"arrow.clockwise", header);
    connect(m_refresh, &QToolButton::clicked, &m_manager, &ICCCameraManager::refresh);
    m_delete = toolButton(tr("Delete"), u"trash", header);
    m_delete->setObjectName(QStringLiteral("deleteItems"));
    connect(m_delete, &QToolButton::clicked, this, [this] {
        // Counts what the filter shows, not all that is selected, so the question names the number
        // the operator can see. With a count of 0 nothing is asked.
        const int count = int(deletableIds().size());
        if (count > 0 && m_confirm(this, count))
            performDelete();
    });
    row->addWidget(m_select);
    row->addSpacing(12);
    row->addWidget(m_refresh);
    row->addWidget(m_delete);
    return header;
}

QWidget* ICCDeviceDetailView::buildFilterBar(ThemeManager& themes)
{
    auto* bar = new QWidget(this);
    auto* rows = new QVBoxLayout(bar);
    rows->setSpacing(6);
    rows->setContentsMargins(12, 0, 12, 6);
    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    m_from = new DatePickerField(tr("From"), bar);
    m_to = new DatePickerField(tr("To"), bar);
    // Each field reports only its own new date, so the other end is read from the other field and
    // both are passed on together.
    connect(m_from, &DatePickerField::dateEdited, this,
        [this](const std::optional<QDate>& date) { setDateRange(date, m_to->date()); });
    connect(m_to, &DatePickerField::dateEdited, this,
        [this](const std::optional<QDate>& date) { setDateRange(m_from->date(), date); });
    first->addWidget(m_from);
    first->addWidget(m_to);
    QList<ThemedSegmentedPicker::Option> options;
    // The enum's number is the option's value, and the handler below casts it back; the two
    // conversions must stay a pair.
    for (const auto filter : {ICCMediaFilter::all, ICCMediaFilter::photos, ICCMediaFilter::videos})
        options.append({QVariant(int(filter)), ICCMedia::label(filter)});
    m_kind = new ThemedSegmentedPicker(options, themes, bar);
    m_kind->setMaximumWidth(240);
    // Set before the signal is connected: the handler ends in update, which uses m_clear, m_count
    // and the grid, all still null here.
    m_kind->setSelection(int(ICCMediaFilter::all));
    connect(m_kind, &ThemedSegmentedPicker::selectionChanged, this,
        [this] { setMediaFilter(ICCMediaFilter(m_kind->selection().toInt())); });
    first->addWidget(m_kind);
    m_clear = new QPushButton(tr("Clear"), bar);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    connect(m_clear, &QPushButton::clicked, this, &ICCDeviceDetailView::clearFilters);
    first->addWidget(m_clear);
    first->addStretch();
    rows->addLayout(first);
    m_count = new QLabel(bar);
    m_count->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    rows->addWidget(m_count);
    return bar;
}

// Worked out anew from the manager's items on each call and returned as a copy. Nothing is cached,
// so callers see the current filter at once, but one list should be reused within a loop.
std::vector<ICCCameraManager::MediaItem> ICCDeviceDetailView::filteredItems() const
{
    return ICCMedia::filteredItems(m_manager.items(), m_mediaFilter, m_startDate, m_endDate);
}

// The overlap of selection and filter. With A, B and C selected and B, C and D shown, the result
// is B and C; A stays selected and counts again when the filter lets it through.
QSet<QString> ICCDeviceDetailView::deletableIds() const
{
    QSet<QString> ids;
    for (const auto& item : filteredItems()) {
        if (m_selectedIDs.contains(item.id))
            ids.insert(item.id);
    }
    return ids;
}

void ICCDeviceDetailView::toggle(const QString& id)
{
    // remove returns false when the id was not selected, and only then is it added, so one lookup
    // decides both cases.
    if (!m_selectedIDs.remove(id))
        m_selectedIDs.insert(id);
    update();
}

void ICCDeviceDetailView::exitSelectionMode()
{
    m_isSelecting = false;
    // The ids must go with the mode, otherwise the next selection would start with the old marks.
    // performDelete also ends here once its result is in.
    m_selectedIDs.clear();
    update();
}

void ICCDeviceDetailView::setMediaFilter(ICCMediaFilter filter)
{
    // The selection is left alone; items that the new filter hides merely drop out of
    // deletableIds.
    m_mediaFilter = filter;
    update();
}

void ICCDeviceDetailView::setDateRange(const std::optional<QDate>& start, const std::optional<QDate>& end)
{
    // Each day is stored as its first moment in local time: 5 to 7 March becomes the starts of 5
    // and of 7 March. No date leaves that side open.
    m_startDate = start ? std::optional(start->startOfDay()) : std::nullopt;
    m_endDate = end ? std::optional(end->startOfDay()) : std::nullopt;
    update();
}

void ICCDeviceDetailView::clearFilters()
{
    m_startDate.reset();
    m_endDate.reset();
    m_mediaFilter = ICCMediaFilter::all;
    // The date fields and the picker are not reset here; update writes the three values back into
    // them.
    update();
}

void ICCDeviceDetailView::performDelete()
{
    // Only what the operator sees selected; items hidden by the filter stay.
    m_manager.deleteItems(deletableIds(), this, [this](ICCCameraManager::DeleteResult result) {
        // Stored before the selection is left and the box is made, since the box takes its text
        // from it. It is dropped again when the box is finished.
        m_deleteResultMessage = deleteResultText(result);
        exitSelectionMode();
        auto* alert = new QMessageBox(
            QMessageBox::Information, tr("Delete result"), *m_deleteResultMessage, QMessageBox::Ok, this);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // The text holds file names and failure reasons, which must not be taken for markup.
        alert->setTextFormat(Qt::PlainText);
        connect(alert, &QMessageBox::finished, this, [this] { m_deleteResultMessage.reset(); });
        // open returns at once, unlike exec, so the box lives on the heap and deletes itself on
        // closing.
        alert->open();
    });
}

PhotoPagesSheet::Source ICCDeviceDetailView::inspectorSource()
{
    // Pages the list the grid shows; each page reads it afresh, so the index
    // keeps its number while the device's list or the filter changes.
    auto itemAt = [this](int index) -> std::optional<ICCCameraManager::MediaItem> {
        auto items = filteredItems();
        // Checked against the list just fetched: if the filter cuts 12 items to 5, a page at index
        // 7 gets no item instead of reading past the end.
        if (index < 0 || std::size_t(index) >= items.size())
            return std::nullopt;
        // Moving out is fine because items is this call's own copy and ends with it.
        return std::move(items[std::size_t(index)]);
    };
    PhotoPagesSheet::Source source;
    // The closures capture this, so the source may be used only while this view lives.
    source.count = [this] { return int(filteredItems().size()); };
    source.infoFor = [this, itemAt](int index) -> std::optional<UnifiedPhotoInfo> {
        const auto item = itemAt(index);
        return item ? m_manager.unifiedInfo(*item) : std::nullopt;
    };
    source.thumbnailFor = [this, itemAt](int index) -> std::optional<QImage> {
        const auto item = itemAt(index);
        return item ? m_manager.thumbnail(item->id) : std::nullopt;
    };
    source.prefetch = [this, itemAt](int index) {
        if (const auto item = itemAt(index))
            m_manager.requestThumbnailIfNeeded(*item);
    };
    return source;
}

std::optional<int> ICCDeviceDetailView::inspectedIndex() const
{
    return m_inspector->index();
}

PhotoPagesSheet* ICCDeviceDetailView::inspector() const
{
    return m_inspector->sheet();
}

void ICCDeviceDetailView::closeInspector()
{
    m_inspector->close();
}

// Names the total alone when nothing is filtered out, as in "12 items", otherwise "3 of 12 items".
// The ending follows the total, so one hidden item reads "0 of 1 item".
QString ICCDeviceDetailView::countText(int filtered, int total)
{
    if (filtered == total)
        return tr("%1 item%2").arg(total).arg(plural(total));
    return tr("%1 of %2 item%3").arg(filtered).arg(total).arg(plural(total));
}

// Lists at most three failures by name. With 7 deleted and 5 failed it gives "Deleted 7. 5
// failed:", three lines of name and reason, and then "…and 2 more".
QString ICCDeviceDetailView::deleteResultText(const ICCCameraManager::DeleteResult& result)
{
    if (result.failed.empty())
        return QStringLiteral("Deleted %1 item%2.").arg(result.succeeded).arg(plural(result.succeeded));
    QString text = QStringLiteral("Deleted %1. %2 failed:").arg(result.succeeded).arg(result.failed.size());
    int listed = 0;
    for (const auto& [name, reason] : result.failed) {
        // The counter is compared before it is raised, so entries 0, 1 and 2 are written and the
        // fourth ends the loop.
        if (listed++ == 3)
            break;
        text += u'\n' + name + QStringLiteral(": ") + reason;
    }
    if (result.failed.size() > 3)
        text += QStringLiteral("\n\u2026and %1 more").arg(result.failed.size() - 3);
    return text;
}

// The device's own items are tested before the filter, so an empty device never reads as a filter
// without matches. Items that arrive while the session is still opening are shown at once.
ICCDeviceDetailView::Content ICCDeviceDetailView::content() const
{
    if (m_manager.items().empty())
        return m_manager.isOpeningSession() ? Content::opening : Content::waiting;
    return filteredItems().empty() ? Content::noMatch : Content::grid;
}

QString ICCDeviceDetailView::titleText() const
{
    if (!m_isSelecting)
        return m_manager.selectedDevice() ? m_manager.selectedDevice()->name : QString();
    // Counts like the delete button does: three selected with one hidden by the filter reads "2
    // selected". If all are hidden it is back to "Select photos".
    const auto count = deletableIds().size();
    return count == 0 ? tr("Select photos") : tr("%1 selected").arg(count);
}

QString ICCDeviceDetailView::countText() const
{
    return countText(int(filteredItems().size()), int(m_manager.items().size()));
}

// Brings the whole view in line with the manager, the filter and the selection; each setter here
// and each changed signal ends in it. It hides QWidget::update, so it is not a repaint request.
void ICCDeviceDetailView::update()
{
    const auto filtered = filteredItems();
    std::vector<PhotoGridItem> cells;
    // Refilled before the model gets its cells, because the model's thumbnail requests look up
    // their items here. It is refilled even if the ids are the same, as other data of an item may
    // have changed.
    m_itemsById.clear();
    for (const auto& item : filtered) {
        m_itemsById.insert(item.id, item);
        // Every cell has the selection mark, drawn while selecting.
        cells.push_back({.id = item.id, .caption = std::nullopt, .overlay = 1});
    }
    // Compares ids in order, so a tap that only changes the selection does not replace the model's
    // cells.
    const bool sameCells = cells.size() == m_model.items().size()
        && std::ranges::equal(cells, m_model.items(), {}, &PhotoGridItem::id, &PhotoGridItem::id);
    if (!sameCells)
        m_model.setItems(std::move(cells));
    // Needed when the cells stay the same, since the model then announces nothing and the
    // selection marks would remain as they were.
    m_grid->viewport()->update();

    m_back->setVisible(!m_isSelecting);
    m_cancel->setVisible(m_isSelecting);
    m_select->setVisible(!m_isSelecting);
    m_refresh->setVisible(!m_isSelecting);
    m_delete->setVisible(m_isSelecting);
    m_select->setEnabled(!m_manager.items().empty());
    // Also off while a deletion runs, so that a second one cannot be started from here.
    m_delete->setEnabled(!deletableIds().isEmpty() && !m_manager.isDeleting());
    m_title->setText(titleText());
    const QString model = m_manager.selectedDevice() ? m_manager.selectedDevice()->model : QString();
    m_subtitle->setText(model);
    m_subtitle->setVisible(!m_isSelecting && !model.isEmpty());

    // The fields show days and the filter holds moments, so the time is cut off again on the way
    // back.
    m_from->setDate(m_startDate ? std::optional(m_startDate->date()) : std::nullopt);
    m_to->setDate(m_endDate ? std::optional(m_endDate->date()) : std::nullopt);
    m_kind->setSelection(int(m_mediaFilter));
    m_clear->setVisible(m_startDate || m_endDate || m_mediaFilter != ICCMediaFilter::all);
    m_count->setText(countText());

    m_errorBand->setVisible(m_manager.lastErrorMessage().has_value());
    m_errorBand->setText(m_manager.lastErrorMessage().value_or(QString()));
    // The notice is about deletions, so it appears only in selection mode.
    m_locked->setVisible(m_manager.isSelectedDeviceLocked() && m_isSelecting);

    switch (content()) {
    case Content::opening: m_contents->setCurrentWidget(m_opening); break;
    case Content::waiting: m_contents->setCurrentWidget(m_waiting); break;
    case Content::noMatch: m_contents->setCurrentWidget(m_noMatch); break;
    case Content::grid: m_contents->setCurrentWidget(m_grid); break;
    }
    // The inspector pages through the same filtered list, so its open page may now stand for
    // another item or for none.
    m_inspector->refresh();
}

void ICCDeviceDetailView::paintSelection(QPainter& painter, const QRectF& tile, const QModelIndex& index) const
{
    if (!m_isSelecting)
        return;
    // The grid hands over an index of its model, and the id is read from it, since the selection
    // is kept by id and not by row.
    const bool selected = m_selectedIDs.contains(index.data(PhotoGridModel::IdRole).toString());
    const QColor accent = palette().color(QPalette::Highlight);
    // The painter is shared with the grid, so the pen, brush and hint set below must be undone at
    // the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        QPainterPath outline;
        // Half the pen's width of 3, so the outer edge of the stroke ends at the tile's edge and
        // is not clipped.
        outline.addRoundedRect(tile.adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
        QColor tint = accent;
        tint.setAlphaF(0.18f);
        painter.fillPath(outline, tint);
        painter.setPen(QPen(accent, 3));
        painter.drawPath(outline);
    }
    constexpr int kMark = 22;
    // A square of 22 set 6 in from the top right corner: on a tile from 0 to 100 it spans 72 to 94
    // across and 6 to 28 down.
    const QRect mark(int(tile.right()) - 6 - kMark, int(tile.top()) + 6, kMark, kMark);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(mark);
        ui::tintedIcon(ui::symbolIcon(u"checkmark"), palette().color(QPalette::HighlightedText))
            .paint(&painter, mark.adjusted(4, 4, -4, -4));
    } else {
        // The ring is drawn twice, the wider scrim stroke first, so that a rim of half a pixel
        // shows on both sides and sets it off from the picture.
        painter.setPen(QPen(ContentColors::scrim(0.35), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(mark.adjusted(2, 2, -2, -2));
        painter.setPen(QPen(ContentColors::mark(), 2));
        painter.drawEllipse(mark.adjusted(2, 2, -2, -2));
    }
    painter.restore();
}

// ---- browser

ICCCameraView::ICCCameraView(
    ICCCameraManager& manager, LocalPhotosManager& photos, ThemeManager& themes, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_photos(photos)
    , m_themes(themes)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    // The tap ends up in updatePage, which uses m_pages, so the stack has to exist before the
    // list.
    m_list = new ICCDeviceListView(
        manager, [this] { setShowingLocalPhotos(true); }, m_pages);
    m_list->setObjectName(QStringLiteral("deviceList"));
    m_pages->addWidget(m_list);
    layout->addWidget(m_pages);
    connect(&m_manager, &ICCCameraManager::changed, this, &ICCCameraView::updatePage);
    updatePage();
}

ICCCameraView::Page ICCCameraView::page() const
{
    // The page is read from the stack and not from the flags. The second test keeps a stack
    // without a current page from matching a library view not yet made.
    if (m_pages->currentWidget() == m_localPhotos && m_localPhotos)
        return Page::localPhotos;
    return m_pages->currentWidget() == m_list ? Page::list : Page::detail;
}

void ICCCameraView::setShowingLocalPhotos(bool showing)
{
    m_showingLocalPhotos = showing;
    updatePage();
}

void ICCCameraView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each showing starts a search, so devices plugged in while the browser was hidden are looked
    // for without pressing Rescan.
    m_manager.startSearching();
}

// Picks the page in a fixed order: the photo library if asked for, then the list if no device is
// selected, then the device's media. It can be called at any time and changes nothing if the page
// already fits.
void ICCCameraView::updatePage()
{
    if (m_showingLocalPhotos) {
        // Made on first use and kept afterwards, unlike the media view.
        if (!m_localPhotos) {
            m_localPhotos = new LocalPhotosView(
                m_photos, m_themes, [this] { setShowingLocalPhotos(false); }, {}, m_pages);
            m_localPhotos->setObjectName(QStringLiteral("localPhotos"));
            m_pages->addWidget(m_localPhotos);
        }
        m_pages->setCurrentWidget(m_localPhotos);
        // Returns before the device is looked at, so a media view already open is kept, with its
        // filter and selection, while the library is in front.
        return;
    }
    if (!m_manager.selectedDevice()) {
        if (m_detail) {
            // The media view starts afresh each time a device is opened.
            m_detail->deleteLater();
            // deleteLater lets a click on the view's own back button finish before the view goes.
            // The pointer is cleared now, so the next device gets a new view.
            m_detail = nullptr;
        }
        m_pages->setCurrentWidget(m_list);
        return;
    }
    if (!m_detail) {
        // The view takes the confirm function as it is now; a later setConfirm reaches only the
        // next view. An empty one gives the standard question.
        m_detail = new ICCDeviceDetailView(m_manager, m_themes, m_confirm, m_pages);
        m_detail->setObjectName(QStringLiteral("deviceMedia"));
        m_pages->addWidget(m_detail);
    }
    m_pages->setCurrentWidget(m_detail);
}
