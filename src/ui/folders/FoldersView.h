#pragma once

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class DefaultsStore;
class SFTPQueueManager;
class ThemedSegmentedPicker;
class UploadManager;
class QVBoxLayout;

/// The Folders tab: a picker of four sections (Cloud, SFTP, Sessions,
/// Documents) kept under "folders.section" and followed live, also when the
/// main window writes it; the Cloud and SFTP sections switch between their
/// pending and done lists, each choice kept under its own key.
class FoldersView final : public QWidget {
    Q_OBJECT
public:
    enum class Section { cloudUpload, sftpUpload, sessions, documents };
    static constexpr const char* kSectionKey = "folders.section";

    struct Context {
        DefaultsStore& defaults;
        UploadManager& uploads;
        SFTPQueueManager& sftp;
        /// The session folder listed in "Sessions".
        std::function<QString()> sessionsFolder;
        /// Photos a running capture session still holds; may be empty.
        std::function<QSet<QString>()> heldSessionPhotos;
    };

    explicit FoldersView(Context context, QWidget* parent = nullptr);

    /// The stored section, Cloud for a missing or unknown value.
    Section section() const;
    static QString rawValue(Section section);
    static std::optional<Section> sectionFromRaw(const QString& raw);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showSection();

    Context m_context;
    ThemedSegmentedPicker* m_picker;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_sectionView;
    std::optional<Section> m_shown;
};

/// The Cloud or SFTP section: "To Be Uploaded" or "Done" above the list.
class PendingDoneSection final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { toBeUploaded, done };

    /// `key` keeps the choice; `pending` and `done` make the two lists.
    PendingDoneSection(DefaultsStore& defaults, QString key, std::function<QWidget*()> pending,
        std::function<QWidget*()> done, QWidget* parent = nullptr);

    Kind kind() const;

private:
    void showList();

    DefaultsStore& m_defaults;
    QString m_key;
    std::function<QWidget*()> m_pending;
    std::function<QWidget*()> m_done;
    ThemedSegmentedPicker* m_picker;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_list;
    std::optional<Kind> m_shown;
};
