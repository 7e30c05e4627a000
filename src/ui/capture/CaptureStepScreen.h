#pragma once

#include "session/CaptureSessionStore.h"

#include <QHash>
#include <QPixmap>
#include <QUuid>
#include <QWidget>

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class ThemedButton;

/// The capturing step until the full capture screen arrives: the session's
/// codes, its photos newest first, "Take Photo" (which composites for an
/// account with template sets), the camera window and "Done Session".
/// It shows a `State` and reports what the operator does.
class CaptureStepScreen final : public QWidget {
    Q_OBJECT
public:
    struct State {
        QString codesLabel; ///< "CODE" or "CODES"
        QString codes;
        bool takePhotoEnabled = false;
        bool deferredEntry = false; ///< the sign-out button shows only then
        QString cameraStatus; ///< a line on the camera in use

        friend bool operator==(const State&, const State&) = default;
    };

    explicit CaptureStepScreen(QWidget* parent = nullptr);

    void setState(const State& state);
    const State& state() const { return m_state; }
    /// The session's photos, newest first; thumbnails are made once per photo.
    void setPhotos(const std::vector<CapturedPhoto>& photos);

    QLabel* codesLabel() const { return m_codesLabel; }
    QLabel* codesValue() const { return m_codes; }
    QLabel* countLabel() const { return m_count; }
    QLabel* cameraStatusLabel() const { return m_cameraStatus; }
    QListWidget* photoList() const { return m_list; }
    ThemedButton* takePhotoButton() const { return m_takePhoto; }
    QPushButton* cameraWindowButton() const { return m_cameraWindow; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* signOutButton() const { return m_signOut; }

signals:
    void takePhotoRequested();
    void cameraWindowRequested();
    /// "Done Session": the owner asks whether to end it.
    void endSessionRequested();
    void signOutRequested();
    /// A double click on the photo at `index`.
    void photoActivated(int index);

private:
    void refresh();
    void refreshButtons();

    State m_state;
    bool m_refreshed = false;
    int m_photoCount = 0;
    QHash<QUuid, QPixmap> m_thumbnails;
    QLabel* m_codesLabel;
    QLabel* m_codes;
    QLabel* m_count;
    QLabel* m_cameraStatus;
    QListWidget* m_list;
    ThemedButton* m_takePhoto;
    QPushButton* m_cameraWindow;
    QPushButton* m_done;
    QPushButton* m_signOut;
};
