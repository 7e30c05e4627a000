/*
 * Edits one subject placement in a dialog. The single m_model is shared: the canvas holds a
 * reference to it for its gestures, while the buttons and the wheel change it from here. Each
 * accepted change then runs refresh(), which carries the model's state into the read-out, the
 * enabled states of the buttons and the canvas. The caller hears nothing of these steps; it gets
 * the placement once, when the Done button is clicked.
 */
#include "ui/compositing/SubjectEditorView.h"

#include "ui/common/Divider.h"
#include "ui/common/Icons.h"
#include "ui/common/Sheet.h"
#include "ui/common/TextStyles.h"
#include "ui/compositing/SubjectEditorCanvas.h"
#include "ui/compositing/ZoomHoldButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

SubjectEditorView::SubjectEditorView(const QImage& subject, const QImage& background,
    const std::optional<QImage>& overlay, const SubjectAdjustment& initialAdjustment, QWidget* parent)
    : QDialog(parent)
    , m_model(initialAdjustment)
{
    setObjectName(QStringLiteral("subjectEditor"));
    auto* column = ui::sheetColumn(this, tr("Adjust Position"));

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 10);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Push buttons in a QDialog are auto-default unless this is turned off. With it off here and
    // on Done and Reset, Return does not pick one of them as the dialog's default.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(cancel);
    header->addStretch();
    auto* title = new QLabel(tr("Adjust Position"), this);
    title->setFont(ui::textStyleFont(font(), ui::TextStyle::headline));
    header->addWidget(title);
    header->addStretch();
    auto* doneButton = new QPushButton(tr("Done"), this);
    doneButton->setObjectName(QStringLiteral("done"));
    doneButton->setAutoDefault(false);
    QFont bold = doneButton->font();
    bold.setBold(true);
    doneButton->setFont(bold);
    // The placement is sent before accept(), so receivers run while the dialog is still open and
    // its model still exists.
    connect(doneButton, &QPushButton::clicked, this, [this] {
        emit done(m_model.adjustment());
        accept();
    });
    header->addWidget(doneButton);
    column->addLayout(header);
    column->addWidget(ui::divider(this));

    m_canvas = new SubjectEditorCanvas(m_model, subject, background, overlay, this);
    m_canvas->setObjectName(QStringLiteral("canvas"));
    connect(m_canvas, &SubjectEditorCanvas::placementChanged, this, &SubjectEditorView::refresh);
    // Wheel events over the canvas are caught in eventFilter() before the canvas sees them; those
    // over the rest of the sheet come through wheelEvent(). Both meet in zoomByWheel().
    m_canvas->installEventFilter(this);
    column->addWidget(m_canvas, 1);

    auto* status = new QHBoxLayout;
    status->setSpacing(12);
    status->setContentsMargins(12, 8, 12, 8);
    auto* reset = ui::withSymbol(new QPushButton(tr("Reset"), this), u"arrow.counterclockwise");
    reset->setObjectName(QStringLiteral("reset"));
    reset->setAutoDefault(false);
    reset->setFont(ui::textStyleFont(font(), ui::TextStyle::subheadline));
    m_reset = reset;
    connect(reset, &QPushButton::clicked, this, [this] {
        m_model.reset();
        refresh();
    });
    status->addWidget(reset);
    auto* zoomButtons = new QHBoxLayout;
    zoomButtons->setSpacing(4);
    m_zoomOut = new ZoomHoldButton("minus.magnifyingglass", tr("Zoom out"), ZoomHoldButton::Direction::out, this);
    m_zoomIn = new ZoomHoldButton("plus.magnifyingglass", tr("Zoom in"), ZoomHoldButton::Direction::in, this);
    // One handler serves both buttons because the factor itself carries the direction: 1.05
    // enlarges, 1 / 1.05 shrinks. When refresh() disables a button at the model's limit, Qt also
    // releases it, which ends the repeat of a held button.
    for (ZoomHoldButton* button : {m_zoomOut, m_zoomIn}) {
        connect(button, &ZoomHoldButton::step, this, [this](double factor) {
            m_model.zoomBy(factor);
            refresh();
        });
        zoomButtons->addWidget(button);
    }
    status->addLayout(zoomButtons);
    status->addSpacing(8);
    status->addStretch();
    QFont readoutFont = ui::textStyleFont(font(), ui::TextStyle::subheadline);
    readoutFont.setBold(true);
    auto* readout = new QHBoxLayout;
    readout->setSpacing(10);
    for (QLabel** label : {&m_zoom, &m_x, &m_y}) {
        *label = new QLabel(this);
        (*label)->setFont(readoutFont);
        readout->addWidget(*label);
    }
    status->addLayout(readout);
    status->addSpacing(8);
    status->addStretch();
    auto* hint = new QLabel(tr("Pinch / Wheel / ± · Drag · Double-click"), this);
    QFont hintFont = ui::textStyleFont(font(), ui::TextStyle::caption);
    hintFont.setBold(true);
    hint->setFont(hintFont);
    hint->setForegroundRole(QPalette::PlaceholderText);
    status->addWidget(hint);
    column->addLayout(status);
    // Has to come last: it writes to the labels, the buttons and the canvas, which are null until
    // the code above has created them.
    refresh();
}

// Joins the label texts with single spaces, so it gives what the last refresh() displayed and not
// a fresh look at the model.
QString SubjectEditorView::readout() const
{
    return m_zoom->text() + QLatin1Char(' ') + m_x->text() + QLatin1Char(' ') + m_y->text();
}

void SubjectEditorView::refresh()
{
    const SubjectAdjustment placement = m_model.adjustment();
    m_zoom->setText(QString::asprintf("Zoom %.2f×", placement.scale));
    // The plus flag prints the sign for positive values too: 0.1 becomes "X +0.100" and -0.2
    // becomes "X -0.200".
    m_x->setText(QString::asprintf("X %+.3f", placement.offsetX));
    m_y->setText(QString::asprintf("Y %+.3f", placement.offsetY));
    m_reset->setEnabled(!m_model.isAtIdentity());
    m_zoomIn->setEnabled(m_model.canZoomIn());
    m_zoomOut->setEnabled(m_model.canZoomOut());
    // A button or the wheel changes the shared model without the canvas taking part, so the
    // repaint has to be requested here.
    m_canvas->update();
}

bool SubjectEditorView::zoomByWheel(QWheelEvent* event)
{
    // Pixel deltas are used when the device sends them. Otherwise the angle, which Qt gives in
    // eighths of a degree, is turned into degrees: a usual notch of 120 gives 15.
    const double deltaY = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() / 8.0;
    // When the model does not take the step, the event is ignored so that Qt can offer it to
    // others, and the false result tells eventFilter() not to swallow it.
    if (!m_model.wheel(deltaY)) {
        event->ignore();
        return false;
    }
    event->accept();
    refresh();
    return true;
}

void SubjectEditorView::wheelEvent(QWheelEvent* event)
{
    // Reaches here from the sheet and the children that leave the wheel alone,
    // never from another window.
    zoomByWheel(event);
}

bool SubjectEditorView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_canvas && event->type() == QEvent::Wheel)
        return zoomByWheel(static_cast<QWheelEvent*>(event));
    return QDialog::eventFilter(watched, event);
}
