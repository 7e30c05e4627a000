/*
 * Opens a sheet on an index, or moves the open one there, and copies the sheet's index back as it
 * changes.
 */
#include "ui/detail/PhotoPagesPresenter.h"

PhotoPagesPresenter::PhotoPagesPresenter(std::function<PhotoPagesSheet::Source()> source, QWidget* parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_parent(parent)
{
}

void PhotoPagesPresenter::open(int index)
{
    m_index = index;
    if (m_sheet) {
        m_sheet->setPresentedIndex(m_index);
    } else {
        m_sheet = new PhotoPagesSheet(m_source(), m_index, m_parent);
        connect(m_sheet, &PhotoPagesSheet::presentedIndexChanged, this, [this](std::optional<int> shown) {
            m_index = shown;
            emit indexChanged();
        });
        connect(m_sheet, &QDialog::finished, this, &PhotoPagesPresenter::close);
        m_sheet->open();
    }
    emit indexChanged();
}

void PhotoPagesPresenter::close()
{
    // Deleted later because close also runs from the sheet's own finished signal.
    if (m_sheet)
        m_sheet->deleteLater();
    m_sheet = nullptr;
    // With the index already none, a second close sends no signal.
    if (!m_index)
        return;
    m_index.reset();
    emit indexChanged();
}

void PhotoPagesPresenter::refresh()
{
    if (m_sheet)
        m_sheet->refresh();
}
