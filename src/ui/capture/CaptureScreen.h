#pragma once

#include "presentation/CaptureViewStyle.h"
#include "ui/capture/CaptureActionBar.h"

#include <QWidget>

class CaptureHeaderBar;
class CapturePhotoArea;
class CaptureScreenModel;
class PhotoGrid;
class PhotoGridModel;
class QLabel;
class QMessageBox;
class QPushButton;
class QToolButton;

/// The capturing step of the Home tab: the account's banner, the header bar
/// (`CaptureHeaderBar`), a line for what the operator must be told, the photo
/// area (`CapturePhotoArea`) and the action bar (`CaptureActionBar`). Images
/// and image files dropped anywhere on it join the session. Each part shows
/// a `CaptureScreenModel`, and nothing else, and redraws on its own facts.
class CaptureScreen final : public QWidget {
    Q_OBJECT
public:
    explicit CaptureScreen(CaptureScreenModel& model, QWidget* parent = nullptr);
    ~CaptureScreen() override;

    /// The account's banner above the header; none for no banner.
    void setBanner(const QImage& image);

    CaptureHeaderBar* headerBar() const { return m_header; }
    CapturePhotoArea* photoArea() const { return m_photoArea; }
    CaptureActionBar* actionBar() const { return m_actions; }
    PhotoGrid* photoGrid() const;
    PhotoGridModel* gridModel() const;
    QToolButton* styleButton(CaptureViewStyle style) const;

    QPushButton* keepButton() const;
    /// The open "Delete Selected Photos?" confirmation, or null.
    QMessageBox* deleteConfirmation() const;
    bool dropHighlightShown() const;

signals:
    void takePhotoRequested();
    void endSessionRequested();
    void signOutRequested();
    /// A double click on the photo at `index`.
    void photoActivated(int index);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildDropHighlight();
    void showBanner();
    void showDropHighlight();

    CaptureScreenModel& m_model;
    qint64 m_bannerKey = 0;
    QWidget* m_banner = nullptr; ///< the account's banner, drawn whole at any width
    CaptureHeaderBar* m_header = nullptr;
    QLabel* m_message = nullptr;
    CapturePhotoArea* m_photoArea = nullptr;
    CaptureActionBar* m_actions = nullptr;
    QWidget* m_dropHighlight = nullptr;
};
