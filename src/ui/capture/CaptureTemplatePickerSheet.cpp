#include "ui/capture/CaptureTemplatePickerSheet.h"

#include "service/ImageResourceCache.h"
#include "ui/common/Sheet.h"
#include "ui/common/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

constexpr int kCell = 200;

QIcon backgroundOf(const TemplateSet& set)
{
    const auto image = ImageResourceCache::loadTemplate(set.subfolder(), QStringLiteral("bglandscape"));
    if (!image || image->isNull())
        return {};
    return QIcon(QPixmap::fromImage(image->scaled(QSize(kCell, kCell), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace

CaptureTemplatePickerSheet::CaptureTemplatePickerSheet(
    QList<TemplateSet> sets, std::optional<TemplateSet> selected, QWidget* parent)
    : QDialog(parent)
    , m_sets(std::move(sets))
    , m_grid(new QListWidget(this))
    , m_continue(new QPushButton(QStringLiteral("Continue"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    QVBoxLayout* column = ui::sheetColumn(this, QStringLiteral("Choose Template"));
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    auto* toolbar = new QHBoxLayout;
    toolbar->addWidget(m_cancel);
    toolbar->addStretch(1);
    column->addLayout(toolbar);
    auto* heading = new QLabel(QStringLiteral("Select a Background"), this);
    heading->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    column->addWidget(heading, 0, Qt::AlignHCenter);

    m_grid->setViewMode(QListView::IconMode);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    m_grid->setIconSize(QSize(kCell, kCell * 3 / 4));
    m_grid->setGridSize(QSize(kCell + 24, kCell * 3 / 4 + 40));
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const TemplateSet& set : m_sets)
        new QListWidgetItem(backgroundOf(set), set.displayTitle, m_grid);
    column->addWidget(m_grid, 1);

    m_continue->setDefault(true);
    m_continue->setMaximumWidth(260);
    m_continue->setMinimumHeight(m_continue->sizeHint().height() + 16);
    column->addWidget(m_continue, 0, Qt::AlignHCenter);

    setSelected(selected);
    // Only the operator chooses: focus alone must not pick the first set.
    connect(m_grid, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = m_grid->row(item);
        if (row >= 0 && row < m_sets.size())
            emit templateSetChosen(m_sets[row]);
    });
    connect(m_continue, &QPushButton::clicked, this, [this] {
        emit continued();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CaptureTemplatePickerSheet::setSelected(const std::optional<TemplateSet>& selected)
{
    int row = -1;
    for (int i = 0; selected && i < m_sets.size(); ++i)
        if (m_sets[i].id == selected->id)
            row = i;
    const QSignalBlocker quiet(m_grid);
    m_grid->setCurrentRow(row);
    if (row < 0)
        m_grid->clearSelection();
    m_continue->setEnabled(row >= 0);
}
