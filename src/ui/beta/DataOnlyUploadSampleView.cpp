/*
 * Builds a page that picks a file, shows its size, content type and preview, and posts it to an
 * editable address. The file loaded last lives in m_file: loadFile() replaces it, the type picker
 * edits its content type, and uploadFile() hands its fields to the uploader. Edits of the address,
 * a new file and the start and end of an upload lead to updateState(), which derives the widgets
 * from m_file, the address field and the uploader instead of tracking changes one by one.
 */
#include "ui/beta/DataOnlyUploadSampleView.h"

#include "foundation/DefaultsStore.h"
#include "foundation/ServiceEndpoint.h"
#include "ui/beta/StatusLine.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemePalette.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString storedURL()
{
    // The test is whether a value is stored, not whether it is empty, so an emptied field is not
    // by itself a reason to fall back to the factory address.
    const QString key = QString::fromLatin1(DataOnlyUpload::kURLKey);
    if (DefaultsStore::shared().hasStoredValue(key))
        return DefaultsStore::shared().stringValue(key);
    return ServiceEndpoint::factoryUploadURL();
}

} // namespace

DataOnlyUploadSampleView::DataOnlyUploadSampleView(QWidget* parent)
    : QWidget(parent)
    , m_uploader(new DataOnlyUploader(this))
    , m_url(new QLineEdit(this))
    , m_choose(ui::withSymbol(new QPushButton(tr("Choose File…"), this), u"doc.fill"))
    , m_size(new QLabel(this))
    , m_contentType(new QComboBox(this))
    , m_fileRows(new QWidget(this))
    , m_previewSection(new QGroupBox(tr("File Preview"), this))
    , m_preview(new QPlainTextEdit(this))
    , m_upload(ui::withSymbol(new QPushButton(tr("Upload File"), this), u"arrow.up.doc"))
    , m_progress(new QProgressBar(this))
    , m_footer(new QLabel(this))
    , m_status(new QLabel(this))
{
    m_preview->setObjectName(QStringLiteral("preview"));
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_upload->setObjectName(QStringLiteral("uploadButton"));
    m_url->setObjectName(QStringLiteral("urlField"));
    m_size->setObjectName(QStringLiteral("sizeLabel"));
    m_footer->setObjectName(QStringLiteral("footerLabel"));
    m_contentType->setObjectName(QStringLiteral("contentTypePicker"));
    m_choose->setObjectName(QStringLiteral("chooseButton"));
    auto* column = new QVBoxLayout(this);
    auto* urlBox = new QGroupBox(tr("Upload URL"), this);
    auto* urlLayout = new QVBoxLayout(urlBox);
    m_url->setPlaceholderText(QStringLiteral("https://example.com/upload"));
    m_url->setText(storedURL());
    urlLayout->addWidget(m_url);
    column->addWidget(urlBox);

    auto* fileBox = new QGroupBox(tr("File"), this);
    auto* fileLayout = new QVBoxLayout(fileBox);
    fileLayout->addWidget(m_choose);
    auto* rows = new QFormLayout(m_fileRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addRow(tr("Size"), m_size);
    // Filled before the change handler is connected, so the picker's first selection is not
    // written into m_file.
    m_contentType->addItems(DataOnlyUpload::contentTypes());
    rows->addRow(tr("Content-Type"), m_contentType);
    fileLayout->addWidget(m_fileRows);
    column->addWidget(fileBox);

    auto* previewLayout = new QVBoxLayout(m_previewSection);
    m_preview->setReadOnly(true);
    m_preview->setMaximumHeight(200);
    m_preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    previewLayout->addWidget(m_preview);
    column->addWidget(m_previewSection);

    auto* sendBox = new QWidget(this);
    auto* sendLayout = new QVBoxLayout(sendBox);
    sendLayout->setContentsMargins(0, 0, 0, 0);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_upload, 1);
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage; updateState()
    // shows it only during an upload.
    m_progress->setRange(0, 0);
    m_progress->setMaximumWidth(80);
    buttonRow->addWidget(m_progress);
    sendLayout->addLayout(buttonRow);
    m_footer->setWordWrap(true);
    sendLayout->addWidget(m_footer);
    column->addWidget(sendBox);
    column->addWidget(m_status);
    column->addStretch();

    // textEdited fires for typing but not for setText(), so filling the field above does not store
    // anything. Each edit is stored as typed, valid or not.
    connect(m_url, &QLineEdit::textEdited, this, [this](const QString& text) {
        DefaultsStore::shared().setValue(QString::fromLatin1(DataOnlyUpload::kURLKey), text);
        updateState();
    });
    connect(m_choose, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, tr("Choose File"));
        if (!path.isEmpty())
            loadFile(path);
    });
    connect(m_contentType, &QComboBox::currentTextChanged, this,
        [this](const QString& type) { m_file.contentType = type; });
    connect(m_upload, &QPushButton::clicked, this, &DataOnlyUploadSampleView::uploadFile);
    // uploadFinished comes last, so its listeners find the message and the widgets already up to
    // date.
    connect(m_uploader, &DataOnlyUploader::finished, this, [this](const QString& message, bool ok) {
        setStatus(message, ok);
        updateState();
        emit uploadFinished();
    });
    setStatus({}, true);
    updateState();
}

bool DataOnlyUploadSampleView::isUploading() const
{
    return m_uploader->isUploading();
}

void DataOnlyUploadSampleView::setStatus(const QString& text, bool ok)
{
    ui::showStatus(m_status, text, ok);
}

void DataOnlyUploadSampleView::loadFile(const QString& path)
{
    auto loaded = DataOnlyUpload::loadFile(path);
    if (!loaded) {
        // The file loaded before stays loaded and uploadable.
        setStatus(loaded.error(), false);
        return;
    }
    // m_file is replaced before the picker is set, because the picker's change handler writes into
    // m_file.contentType and must meet the new file there.
    m_file = std::move(*loaded);
    m_contentType->setCurrentText(m_file.contentType);
    updateState();
}

void DataOnlyUploadSampleView::uploadFile()
{
    const auto url = DataOnlyUpload::uploadURL(m_url->text());
    // The upload button is disabled in these cases too, but this method is public and can be
    // called without it.
    if (!url || m_file.data.isEmpty() || isUploading())
        return;
    // The old message is cleared before the upload starts, so that nothing the uploader reports is
    // wiped afterwards.
    setStatus({}, true);
    m_uploader->upload(*url, m_file.fileName, m_file.contentType, m_file.data);
    updateState();
}

void DataOnlyUploadSampleView::updateState()
{
    // The name, not the data, marks a file as loaded: with a name and no data the rows show "0
    // bytes" and the upload button stays disabled.
    const bool loaded = !m_file.fileName.isEmpty();
    m_choose->setText(loaded ? m_file.fileName : tr("Choose File…"));
    m_fileRows->setVisible(loaded);
    m_size->setText(QStringLiteral("%1 bytes").arg(m_file.data.size()));
    m_previewSection->setVisible(!m_file.preview.isEmpty());
    // This runs on each keystroke in the address field, and setting the same text again would
    // reset the preview's cursor and scroll position.
    if (m_preview->toPlainText() != m_file.preview)
        m_preview->setPlainText(m_file.preview);
    const auto url = DataOnlyUpload::uploadURL(m_url->text());
    m_upload->setEnabled(!m_file.data.isEmpty() && !isUploading() && url);
    m_progress->setVisible(isUploading());
    // Text that gives no address is an error, plain http gets a warning, and the rest gets the
    // neutral line. An empty field is not reported as invalid. Each branch sets the colour as
    // well, or the error colour would outlast the error.
    if (!url && !m_url->text().isEmpty()) {
        m_footer->setText(tr("Invalid URL"));
        ui::followTextColor(*m_footer, &ThemePalette::errorText);
    } else if (url && url->scheme() == QLatin1String("http")) {
        m_footer->setText(tr("Sends the file contents as a multipart form data POST (no image). "
                             "Plain http: the data travels unencrypted."));
        ui::followTextColor(*m_footer, &ThemePalette::foreground);
    } else {
        m_footer->setText(tr("Sends the file contents as a multipart form data POST (no image)."));
        ui::followTextColor(*m_footer, &ThemePalette::foreground);
    }
}
