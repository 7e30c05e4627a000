/*
 * Lets the operator pick one template set from a grid of pictures. The choice is not made here: a
 * tap or Return emits templateSetChosen, and the presenter answers with setSelected, which moves
 * the ring and enables Continue. Pictures arrive lazily: the grid model asks for one by id,
 * requestBackground reads it on the thread pool, and the result lands in m_backgrounds before the
 * model is told to draw that cell again. The set's id as text ties grid items, pictures and
 * running reads together.
 */
#include "ui/capture/CaptureTemplatePickerSheet.h"

#include "presentation/PhotoGridModel.h"
#include "ui/common/DefaultButton.h"
#include "ui/common/Sheet.h"
#include "ui/common/TextStyles.h"
#include "ui/photogrid/PhotoGrid.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QtConcurrent>

namespace {

// The grid model identifies items by string, so taps, picture requests and the cache must build
// their key the same way, here.
QString idText(const TemplateSet& set)
{
    return set.id.toString(QUuid::WithoutBraces);
}

} // namespace

CaptureTemplatePickerSheet::CaptureTemplatePickerSheet(
    QList<TemplateSet> sets, std::optional<TemplateSet> selected, ReadPreview readPreview, QWidget* parent)
    : QDialog(parent)
    , m_sets(std::move(sets))
    , m_readPreview(std::move(readPreview))
    , m_model(new PhotoGridModel(
          [this](const QString& id) -> std::optional<QImage> {
              // The grid gets no picture both for a set not read yet and for one read without
              // success; backgroundLoaded() is what tells the two apart.
              const auto found = m_backgrounds.constFind(id);
              return found == m_backgrounds.constEnd() ? std::nullopt : *found;
          },
          [this](const QString& id) { requestBackground(id); }, this))
    , m_continue(new QPushButton(QStringLiteral("Continue"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_continue->setObjectName(QStringLiteral("continueButton"));
    QVBoxLayout* column = ui::sheetColumn(this, QStringLiteral("Choose Template"));
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    auto* toolbar = new QHBoxLayout;
    toolbar->addWidget(m_cancel);
    toolbar->addStretch(1);
    column->addLayout(toolbar);
    auto* heading = new QLabel(QStringLiteral("Select a Background"), this);
    heading->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    heading->setForegroundRole(QPalette::PlaceholderText);
    column->addSpacing(8);
    column->addWidget(heading, 0, Qt::AlignHCenter);

    PhotoGridOptions options;
    options.minimumCellSize = kTemplateMinWidth;
    options.maximumCellSize = kTemplateMaxWidth;
    options.cellSpacing = kTemplateSpacing;
    options.aspectRatio = kTemplateAspect;
    m_grid = new PhotoGrid(m_model, options, this);
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setCellOverlay([this](QPainter& painter, const QRectF& tile, const QModelIndex& index) {
        if (index.data(PhotoGridModel::OverlayRole).toInt() != 1)
            return;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        painter.setBrush(Qt::NoBrush);
        // The inset of 1.5 is half the pen's width of 3, so the whole stroke falls inside the tile
        // and is not cut at its edge.
        painter.drawRoundedRect(tile.adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
        painter.restore();
    });
    // Only reports the tapped set. The ring stays where it is until the presenter calls
    // setSelected.
    m_grid->setOnTap([this](const PhotoGridItem& item) {
        for (const TemplateSet& set : std::as_const(m_sets))
            if (idText(set) == item.id) {
                emit templateSetChosen(set);
                return;
            }
    });
    if (m_sets.isEmpty()) {
        m_grid->hide();
        column->addStretch(1);
    } else {
        column->addWidget(m_grid, 1);
        // The keyboard starts on the sets: arrows move, Space chooses, Return chooses and goes on.
        m_grid->installEventFilter(this);
        ui::setFirstFocus(*this, *m_grid);
    }

    m_continue->setDefault(true);
    m_cancel->setAutoDefault(false); // Return never cancels, wherever the keyboard is
    m_continue->setMaximumWidth(260);
    m_continue->setMinimumHeight(m_continue->sizeHint().height() + 16);
    column->addWidget(m_continue, 0, Qt::AlignHCenter);

    // Fills the grid for the first time, so it has to come after the model and the Continue button
    // exist.
    setSelected(selected);
    // The signal goes out before accept(), so the presenter has handled the choice by the time the
    // dialog reports that it finished.
    connect(m_continue, &QPushButton::clicked, this, [this] {
        emit continued();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    setMinimumSize(720, 600);
    resize(960, 760);
}

// Rebuilds the grid's items with the ring as overlay 1 on the matching set and 0 on the others.
// Sets are matched by id, so a choice whose other fields have changed is still ringed.
void CaptureTemplatePickerSheet::setSelected(const std::optional<TemplateSet>& selected)
{
    m_selected = selected;
    std::vector<PhotoGridItem> items;
    for (const TemplateSet& set : std::as_const(m_sets))
        items.push_back({idText(set), set.displayTitle, selected && selected->id == set.id ? 1 : 0,
            selected && selected->id == set.id});
    m_model->setItems(std::move(items));
    // A choice made earlier counts even when it is not among these sets.
    m_continue->setEnabled(selected.has_value());
}

void CaptureTemplatePickerSheet::startKeyboardAt(const TemplateSet& set)
{
    for (int row = 0; row < m_sets.size(); ++row)
        if (m_sets[row].id == set.id)
            m_grid->setCurrentRow(row);
}

// Handles Return and Enter on the grid, and leaves other keys to it. The keypad modifier is masked
// out because the numeric Enter key carries it; with Shift or Ctrl held the key goes on to the
// grid.
bool CaptureTemplatePickerSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_grid || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const std::optional<int> row = m_grid->currentRow();
    // A held key repeats, and a repeat must not choose again; it is swallowed below like the first
    // press, so it does not reach the default button either.
    if (!key->isAutoRepeat() && row && *row >= 0 && *row < m_sets.size()) {
        emit templateSetChosen(m_sets[*row]);
        // The presenter's choice has come back by now; Continue goes on with it.
        if (m_continue->isEnabled())
            m_continue->click();
    }
    return true;
}

std::optional<int> CaptureTemplatePickerSheet::ringedRow() const
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->item(row).overlay == 1)
            return row;
    return std::nullopt;
}

// An entry without a picture counts as loaded too, since it records a read that found nothing.
bool CaptureTemplatePickerSheet::backgroundLoaded(int row) const
{
    return row >= 0 && row < m_sets.size() && m_backgrounds.contains(idText(m_sets[row]));
}

void CaptureTemplatePickerSheet::requestBackground(const QString& id)
{
    // Starts at most one read per set. A finished read leaves an entry even when it found nothing,
    // so that set is not read again when its cell is redrawn.
    if (m_backgrounds.contains(id) || m_loading.contains(id))
        return;
    m_loading.insert(id);
    std::optional<TemplateSet> set;
    for (const TemplateSet& each : std::as_const(m_sets))
        if (idText(each) == id)
            set = each;
    // Decoding a cache picture per cell would hold up the sheet; it is read on the pool.
    auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
    // Connected before setFuture, so a job that ends at once is not missed. The sheet is the
    // context object, which brings the result to its thread; the cache and m_loading are therefore
    // touched on that thread alone and need no lock.
    connect(watcher, &QFutureWatcher<std::optional<QImage>>::finished, this, [this, watcher, id] {
        const std::optional<QImage> image = watcher->result();
        m_loading.remove(id);
        m_backgrounds.insert(id, image && !image->isNull() ? image : std::nullopt);
        m_model->thumbnailChanged(id);
        watcher->deleteLater();
    });
    // The job holds copies of the reader and the set and nothing of the sheet, so it may still be
    // running when the sheet is gone. Without a matching set or a reader it gives no picture.
    watcher->setFuture(QtConcurrent::run(
        [read = m_readPreview, set]() -> std::optional<QImage> { return set && read ? read(*set) : std::nullopt; }));
}
