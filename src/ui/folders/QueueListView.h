#pragma once

#include "ui/folders/QueueSource.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class FileRowList;
class PhotoFilePages;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace ui {
class CountBadge;
class FolderEmptyState;
} // namespace ui

/// The pending list of an upload queue: counters, the queued photos (or a
/// placeholder), and the control bar. A click opens the photos in a paged
/// detail sheet; the menu reveals, reassigns (HTTP) or deletes a photo.
/// While on screen and no sheet is open, the queue is re-read every 5 s.
class QueueListView final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{5000};

    explicit QueueListView(QueueSource& source, QWidget* parent = nullptr);
    ~QueueListView() override;

    void setRefreshInterval(std::chrono::milliseconds interval) { m_refreshTimer.setInterval(interval); }
    /// The control bar's buttons as shown, left to right.
    bool isShowingEmptyState() const;

    /// What the row actions do (the context menu and the Delete key call these).
    void openDetails(int row);
    void revealInFileManager(int row);
    void requestDelete(int row);
    void requestReassign(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void update();
    void rebuildControls();
    void startRefreshTimer();
    void sheetClosed();
    void showMenu(int row, const QPoint& globalPos);
    std::optional<int> rowOf(const QUuid& id) const;
    QString kindWord() const;

    QueueSource& m_source;
    QList<QueueEntry> m_entries; // as last drawn
    QList<ui::CountBadge*> m_badges;
    QLabel* m_stopped; // why the queue sends nothing, when it does not
    QStackedWidget* m_stack;
    ui::FolderEmptyState* m_empty;
    FileRowList* m_list;
    QHBoxLayout* m_controls;
    QList<QPushButton*> m_buttons;
    QList<QueueControl> m_shownControls;
    QTimer m_refreshTimer;
    std::unique_ptr<PhotoFilePages> m_pages;
};
