#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QStackedWidget>

class CaptureScreenModel;
class QLabel;
class QMessageBox;
class QPushButton;

/// A bar button drawn the capture screen's way: a 15 % fill and a 35 %
/// stroke of its tint on a rounded rectangle of radius 8; the whole button at
/// 35 % when disabled and 60 % while pressed. An invalid tint follows the theme's text colour.
class CaptureOverlayButton final : public QAbstractButton {
    Q_OBJECT
public:
    CaptureOverlayButton(const QString& text, QStringView symbol, QColor tint, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    /// The opacity the button draws with now.
    double drawOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
};

/// The capture screen's action bar: Take Photo, Select, Done Session and
/// Sign Out, or in selection mode the count, Select All, Keep, Reassign,
/// Delete (after its confirmation) and Cancel. Bound to a
/// `CaptureScreenModel` alone; drawn again when the selection, the photos,
/// the camera or the entries change, each reading only what it shows.
class CaptureActionBar final : public QStackedWidget {
    Q_OBJECT
public:
    explicit CaptureActionBar(CaptureScreenModel& model, QWidget* parent = nullptr);

    QPushButton* keepButton() const { return m_keep; }
    CaptureOverlayButton* takePhotoButton() const { return m_takePhoto; }
    /// The open "Delete Selected Photos?" confirmation, or null.
    QMessageBox* deleteConfirmation() const;

signals:
    void takePhotoRequested();
    void endSessionRequested();
    void signOutRequested();

private:
    QWidget* buildNormal();
    QWidget* buildSelection();
    void showSelection();
    void showCamera();
    void showEntries();
    void confirmDelete();

    CaptureScreenModel& m_model;
    CaptureOverlayButton* m_takePhoto = nullptr;
    QLabel* m_takePhotoReason = nullptr;
    CaptureOverlayButton* m_select = nullptr;
    CaptureOverlayButton* m_done = nullptr;
    CaptureOverlayButton* m_signOut = nullptr;
    QLabel* m_selectedCount = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_keep = nullptr;
    QPushButton* m_reassign = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_cancelSelection = nullptr;
    QPointer<QMessageBox> m_deleteConfirmation;
};
