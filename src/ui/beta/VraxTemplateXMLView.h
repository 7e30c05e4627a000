#pragma once

#include "templates/VraxPreviewJob.h"

#include <QImage>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QButtonGroup;

/// One template file shown either drawn (the default) or as its XML text.
/// The text is read and the picture drawn off the GUI thread; the picture is
/// made at most once in the view's life, when first asked for, and a failure
/// stays shown. Each new file gets a new view.
class VraxTemplateXMLView final : public QWidget {
    Q_OBJECT
public:
    enum class Mode { render, xml };

    explicit VraxTemplateXMLView(QString file, QWidget* parent = nullptr);
    ~VraxTemplateXMLView() override;

    const QString& file() const { return m_file; }
    void setMode(Mode mode);

signals:
    /// The text read or the picture (or a failure) arrived.
    void contentChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void renderIfNeeded();
    void updateContent();

    QString m_file;
    Mode m_mode = Mode::render;
    QString m_xmlText;
    std::optional<QString> m_loadError;
    std::optional<QString> m_renderError;
    std::optional<QImage> m_renderedImage;
    std::optional<VraxPreviewJob::Pending> m_renderPending;

    QButtonGroup* m_modes;
    QStackedWidget* m_content;
    QLabel* m_loadErrorLabel;
    QPlainTextEdit* m_text;
    QStackedWidget* m_renderSection;
    QLabel* m_renderErrorLabel;
    QLabel* m_summaryLabel;
    QWidget* m_picture;
};
