#pragma once

#include "ui/detail/PhotoPagesSheet.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class CameraRollAccess;
class PTPCameraManaging;
class PhotoGrid;
class PhotoGridModel;
class QLabel;
class QPushButton;
class QStackedWidget;

/// The files on the camera's card: a bar with their count and "Download
/// All" (confirmed), a grid of their thumbnails, and the inspector on a click.
class CameraRollView final : public QWidget {
    Q_OBJECT
public:
    CameraRollView(PTPCameraManaging& camera, CameraRollAccess& card, QWidget* parent = nullptr);

    /// "1 item on camera", "12 items on camera".
    static QString countText(int count);
    /// The confirmation's title; no singular form.
    static QString confirmTitle(int count);

    bool showsGrid() const;
    QString countLabelText() const;

    /// The tap on a cell: the first item with `id`, in the inspector.
    void inspect(const QString& id);
    /// What "Download All" does after the confirmation.
    void startDownloadAll();

private:
    void update();
    void askDownloadAll();
    void setDownloadingAll(bool on);

    PTPCameraManaging& m_camera;
    CameraRollAccess& m_card;
    QWidget* m_bar;
    QLabel* m_count;
    QPushButton* m_downloadAll;
    QWidget* m_spinner;
    QStackedWidget* m_content;
    PhotoGridModel* m_model;
    PhotoGrid* m_grid;
    bool m_downloadingAll = false;
    std::optional<int> m_inspectedIndex;
    QPointer<QMessageBox> m_confirm;
    QPointer<PhotoPagesSheet> m_inspector;
};
