/*
 * Shows one template file as a drawn picture or as text. Being shown starts the reading of the
 * text on a thread pool and, in render mode, the drawing job; switching to render mode starts that
 * job too if it has not run yet. Both report back to handlers that store a text, an image or an
 * error in the members and then call updateContent(). That method alone turns the stacked pages,
 * working from the stored state, so results may arrive in either order and in either mode.
 */
#include "ui/beta/VraxTemplateXMLView.h"

#include "presentation/ThemeColors.h"
#include "ui/common/SoftShadow.h"
#include "ui/common/TextStyles.h"
#include "ui/common/ThemePalette.h"

#include <QButtonGroup>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent/qtconcurrentrun.h>

#include <expected>

namespace {

// Large enough for a sharp picture on a big screen, small enough to scale while painting.
constexpr int kDisplayPixels = 1600;

// These values are the positions in the two stacks. The constructor inserts the pages in the same
// ascending order, because an insert beyond the current end would simply append.
enum ContentPage { loadErrorPage, xmlPage, renderPage };
enum RenderPage { renderingPage, renderErrorPage, picturePage };

// Runs on a pool thread, so it takes a path, touches no widget and returns either the text or a
// message to show.
std::expected<QString, QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll() has no error result of its own: a read that breaks off just returns fewer bytes,
    // so the file's error state is checked before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(file.errorString());
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next call: a file ending in a lone byte 0xC3 is refused.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens on conversion to QString, so hasError() has a meaning only after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::unexpected(QStringLiteral("The file is not UTF-8 text"));
    return text;
}

QLabel* errorLabel()
{
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui::followTextColor(*label, &ThemePalette::errorText);
    return label;
}

// The drawn template: scaled to fit with its proportions, on a white mat with a soft shadow.
class PictureView final : public QWidget {
public:
    // Replaces the picture and asks for a repaint; the scaling is done at paint time, so a resize
    // needs no new image.
    void setImage(QImage image)
    {
        m_image = std::move(image);
        update();
    }

protected:
    // Fits the picture inside a mat, centred across and set at the top. In a 416×422 widget the
    // space is 400×400, and 376×376 remains inside the mat borders; an 800×400 image becomes
    // 376×188 on a 400×212 mat at (8, 8), with the picture itself at (20, 20).
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        constexpr int kOuter = 8;
        constexpr int kMat = 12;
        constexpr int kShadowReach = 12;
        // The bottom gives up 6 more pixels because the shadow is drawn 6 pixels lower than the
        // mat.
        const QRectF space = QRectF(rect()).adjusted(kOuter, kOuter, -kOuter, -kOuter - 6);
        const QSizeF fitted
            = QSizeF(m_image.size()).scaled(space.size() - QSizeF(2 * kMat, 2 * kMat), Qt::KeepAspectRatio);
        // In a very small widget the space left inside the borders turns negative, and so does the
        // fitted size; nothing is drawn then.
        if (fitted.isEmpty())
            return;
        const QRectF mat(space.x() + (space.width() - fitted.width()) / 2 - kMat, space.y(), fitted.width() + 2 * kMat,
            fitted.height() + 2 * kMat);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Painted from back to front: the shadow, then the mat that covers its middle, then the
        // picture.
        ui::paintSoftShadow(painter, mat.translated(0, 6), 0, kShadowReach, ContentColors::shadow(0.35));
        painter.fillRect(mat, ContentColors::paper());
        painter.drawImage(QRectF(mat.topLeft() + QPointF(kMat, kMat), fitted), m_image);
    }

private:
    QImage m_image;
};

} // namespace

// Builds the pages and starts no work; reading and drawing wait for the first show event.
VraxTemplateXMLView::VraxTemplateXMLView(QString file, QWidget* parent)
    : QWidget(parent)
    , m_file(std::move(file))
    , m_modes(new QButtonGroup(this))
    , m_content(new QStackedWidget)
    , m_loadErrorLabel(errorLabel())
    , m_text(new QPlainTextEdit)
    , m_renderSection(new QStackedWidget)
    , m_renderErrorLabel(errorLabel())
    , m_summaryLabel(new QLabel)
    , m_picture(new PictureView)
{
    // Two joined buttons, one per mode, in the platform's own look.
    auto* picker = new QWidget;
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    // The button's ID is the mode's number, which the click handler turns back into a Mode. The
    // group is exclusive by default, so checking one button releases the other.
    for (const auto& [mode, label] : {std::pair{Mode::render, tr("Render")}, std::pair{Mode::xml, tr("XML")}}) {
        auto* button = new QPushButton(label);
        button->setCheckable(true);
        button->setMinimumWidth(90);
        m_modes->addButton(button, int(mode));
        pickerLayout->addWidget(button);
    }

    auto* path = new QLabel(QFileInfo(m_file).absoluteFilePath());
    path->setTextFormat(Qt::PlainText);
    path->setFont(ui::monospacedTextStyleFont(font(), ui::TextStyle::caption));
    path->setForegroundRole(QPalette::PlaceholderText);
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setWordWrap(true);
    path->setAlignment(Qt::AlignCenter);

    m_loadErrorLabel->setObjectName(QStringLiteral("loadErrorText"));
    auto* loadErrorPane = new QWidget;
    auto* loadErrorLayout = new QVBoxLayout(loadErrorPane);
    loadErrorLayout->addWidget(m_loadErrorLabel);
    loadErrorLayout->addStretch(1);

    m_text->setObjectName(QStringLiteral("xmlText"));
    m_text->setReadOnly(true);
    m_text->setFont(ui::monospacedTextStyleFont(font(), ui::TextStyle::caption));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFrameShape(QFrame::NoFrame);

    auto* rendering = new QWidget;
    rendering->setObjectName(QStringLiteral("renderingPane"));
    auto* renderingLayout = new QVBoxLayout(rendering);
    auto* bar = new QProgressBar;
    // An empty range turns the bar into a busy indicator, as no progress is reported while
    // drawing.
    bar->setRange(0, 0);
    bar->setMaximumWidth(200);
    bar->setTextVisible(false);
    auto* renderingText = new QLabel(tr("Rendering…"));
    renderingLayout->addStretch(1);
    renderingLayout->addWidget(bar, 0, Qt::AlignHCenter);
    renderingLayout->addWidget(renderingText, 0, Qt::AlignHCenter);
    renderingLayout->addStretch(1);

    m_renderErrorLabel->setObjectName(QStringLiteral("renderErrorText"));
    m_renderErrorLabel->setAlignment(Qt::AlignCenter);

    auto* picturePane = new QWidget;
    picturePane->setObjectName(QStringLiteral("picturePane"));
    auto* pictureLayout = new QVBoxLayout(picturePane);
    pictureLayout->setSpacing(12);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    m_summaryLabel->setObjectName(QStringLiteral("summaryLine"));
    m_summaryLabel->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    m_summaryLabel->setForegroundRole(QPalette::PlaceholderText);
    pictureLayout->addWidget(m_summaryLabel, 0, Qt::AlignHCenter);
    pictureLayout->addWidget(m_picture, 1);

    m_renderSection->insertWidget(renderingPage, rendering);
    m_renderSection->insertWidget(renderErrorPage, m_renderErrorLabel);
    m_renderSection->insertWidget(picturePage, picturePane);

    m_content->insertWidget(loadErrorPage, loadErrorPane);
    m_content->insertWidget(xmlPage, m_text);
    m_content->insertWidget(renderPage, m_renderSection);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(picker, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(path);
    layout->addSpacing(8);
    layout->addWidget(m_content, 1);

    // idClicked comes from user clicks and not from setChecked(), so the setChecked() call in
    // setMode() does not lead back here.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) { setMode(Mode(id)); });
    // Some themes draw a checked button much like an unchecked one: the chosen mode is also bold.
    connect(m_modes, &QButtonGroup::buttonToggled, this, [](QAbstractButton* button, bool checked) {
        QFont f = button->font();
        f.setBold(checked);
        button->setFont(f);
    });
    // Comes after the toggle handler is connected, so the first checked button turns bold as well.
    m_modes->button(int(m_mode))->setChecked(true);
    updateContent();
}

VraxTemplateXMLView::~VraxTemplateXMLView()
{
    // A render nobody will look at need not start; one under way ends on its own.
    if (m_renderPending)
        m_renderPending->withdraw();
}

// The button is checked even when the mode stays the same, so a call from code and a click leave
// the picker in the same state. Leaving render mode does not stop a drawing under way; its result
// is kept for the next switch back.
void VraxTemplateXMLView::setMode(Mode mode)
{
    m_modes->button(int(mode))->setChecked(true);
    if (m_mode == mode)
        return;
    m_mode = mode;
    if (m_mode == Mode::render)
        renderIfNeeded();
    updateContent();
}

// The text is read again at each show event, while renderIfNeeded() keeps the picture from being
// drawn twice.
void VraxTemplateXMLView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load();
}

// The watcher is a child of this view, so deleting the view during a read also removes the
// handler. The read then finishes on the pool with its own copy of the path.
void VraxTemplateXMLView::load()
{
    auto* watcher = new QFutureWatcher<std::expected<QString, QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const auto text = watcher->result();
        watcher->deleteLater();
        if (text)
            m_xmlText = *text;
        else
            m_loadError = tr("Failed to load: ") + text.error();
        m_text->setPlainText(m_xmlText);
        updateContent();
        emit contentChanged();
    });
    // The future is set after the handler is connected, so even a read that ends at once is
    // reported.
    watcher->setFuture(QtConcurrent::run(&VraxPreviewJob::pool(), readUtf8, m_file));
    if (m_mode == Mode::render)
        renderIfNeeded();
}

void VraxTemplateXMLView::renderIfNeeded()
{
    // An image, an error or a job under way each blocks a new start. The handler below drops the
    // job but leaves one of the other two set, so the drawing is not repeated.
    if (m_renderedImage || m_renderError || m_renderPending)
        return;
    m_renderPending = VraxPreviewJob::start(m_file, {.maxPixelSide = std::nullopt, .displayPixels = kDisplayPixels});
    m_renderPending->whenDone(this, [this](const std::optional<VraxPreviewResult>& result) {
        m_renderPending.reset();
        // The cases run from the least to the most complete result: nothing at all, an unparsable
        // file, a parsed file without an image, and a picture. Testing in this order keeps the
        // later branches from reading a result that is absent.
        if (!result) {
            m_renderError = tr("Renderer returned no image");
        } else if (result->parseError) {
            m_renderError = tr("Parse failed: ") + *result->parseError;
        } else if (!result->image) {
            m_renderError = tr("Renderer returned no image: ") + result->failure();
        } else {
            m_renderedImage = result->image;
            // The cast holds because the constructor creates m_picture as a PictureView, a type
            // known in this source file alone. The display image is preferred for painting, with
            // the full one as a fallback.
            static_cast<PictureView*>(m_picture)->setImage(result->display.value_or(*result->image));
            // Three layers on a 1200×800 template read "Layers: 3 · Canvas: 1200×800".
            m_summaryLabel->setText(
                tr("Layers: %1 · Canvas: %2×%3")
                    .arg(QString::number(result->layerCount), QString::number(result->templatePixels.width()),
                        QString::number(result->templatePixels.height())));
        }
        m_renderErrorLabel->setText(m_renderError.value_or(QString()));
        updateContent();
        emit contentChanged();
    });
}

// A failed read covers both modes, even when a picture exists. The inner stack is set whatever the
// mode, so a drawing that ends while the text is shown is already in place when the user switches
// back. Neither error nor picture means that the drawing is still awaited.
void VraxTemplateXMLView::updateContent()
{
    m_loadErrorLabel->setText(m_loadError.value_or(QString()));
    if (m_loadError)
        m_content->setCurrentIndex(loadErrorPage);
    else
        m_content->setCurrentIndex(m_mode == Mode::xml ? xmlPage : renderPage);
    m_renderSection->setCurrentIndex(m_renderError ? renderErrorPage : m_renderedImage ? picturePage : renderingPage);
}
