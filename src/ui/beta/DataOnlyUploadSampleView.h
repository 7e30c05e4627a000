#pragma once

#include "betatools/DataOnlyUpload.h"

#include <QWidget>

class DataOnlyUploader;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QProgressBar;

/// Posts one chosen file as the single part of a multipart form and shows the
/// server's answer. The target URL is kept in the user defaults.
class DataOnlyUploadSampleView final : public QWidget {
    Q_OBJECT
public:
    explicit DataOnlyUploadSampleView(QWidget* parent = nullptr);

    void loadFile(const QString& path);
    void uploadFile();

    bool isUploading() const;

signals:
    void uploadFinished();

private:
    void updateState();
    void setStatus(const QString& text, bool ok);

    DataOnlyUpload::LoadedFile m_file;
    DataOnlyUploader* m_uploader;
    QLineEdit* m_url;
    QPushButton* m_choose;
    QLabel* m_size;
    QComboBox* m_contentType;
    QWidget* m_fileRows;
    QWidget* m_previewSection;
    QPlainTextEdit* m_preview;
    QPushButton* m_upload;
    QProgressBar* m_progress;
    QLabel* m_footer;
    QLabel* m_status;
};
