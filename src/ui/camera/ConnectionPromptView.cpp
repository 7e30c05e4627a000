/*
 * Builds the page with the connection steps, a search button and a status line for one camera
 * manager. The search button can serve several managers, since addCamera adds a further receiver
 * to the same click, while the status line belongs to one manager at a time and is swapped by
 * followStatusOf. Title, search and status are set independently, so the caller has to keep the
 * named maker and the followed manager in agreement.
 */
#include "ui/camera/ConnectionPromptView.h"

#include "ptp/PTPCameraManaging.h"
#include "ui/camera/ConnectionStatusView.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemePalette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes one line of the list, an icon with its text. The row belongs to the given parent; the
// caller only places it in a layout.
QWidget* instruction(const QString& text, QStringView symbol, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(row);
    ui::showSymbol(*icon, symbol, 18);
    layout->addWidget(icon);
    auto* label = new QLabel(text, row);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

ConnectionPromptView::ConnectionPromptView(PTPCameraManaging& camera, QWidget* parent)
    : QWidget(parent)
    , m_statusCamera(&camera)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(24);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto* symbol = new QLabel(this);
    ui::showSymbol(*symbol, u"camera.aperture", 72, QPalette::Link);
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol, 0, Qt::AlignHCenter);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("promptTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    // Needs m_title to exist. The name stands until addCamera clears it or setMaker gives another.
    setMaker(QStringLiteral("Canon"));
    column->addWidget(m_title, 0, Qt::AlignHCenter);

    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("instructions"));
    box->setMaximumWidth(460);
    ui::paintRaisedSurface(*box, 12);
    auto* lines = new QVBoxLayout(box);
    lines->setSpacing(12);
    lines->addWidget(instruction(QStringLiteral("Use any standard USB cable"), u"cable.connector", box));
    lines->addWidget(
        instruction(QStringLiteral("Set camera USB mode to \"Photo Import/Remote Control\""), u"gearshape", box));
    lines->addWidget(instruction(QStringLiteral("Turn the camera on"), u"power", box));
    column->addWidget(box, 0, Qt::AlignHCenter);

    m_search = ui::withSymbol(new QPushButton(QStringLiteral("Search for Camera"), this), u"magnifyingglass");
    m_search->setObjectName(QStringLiteral("searchButton"));
    m_search->setDefault(true);
    m_search->setMaximumWidth(260);
    // Measured after the text and symbol are set, because both count in the size hint: a hint of
    // 24 gives a height of 40.
    m_search->setMinimumHeight(m_search->sizeHint().height() + 16);
    column->addWidget(m_search, 0, Qt::AlignHCenter);
    // The manager is the context object, so the connection ends with it and the captured reference
    // is not used afterwards.
    connect(m_search, &QPushButton::clicked, &camera, [&camera] { camera.startSearching(); });

    m_status = new ConnectionStatusView(camera, this);
    m_status->setObjectName(QStringLiteral("statusView"));
    column->addSpacing(8);
    column->addWidget(m_status, 0, Qt::AlignHCenter);
    column->addStretch();
}

// Adds to the earlier connections, so one click starts the search on each manager. Call it once
// per manager: a lambda connection is not recognised as a duplicate, and a second call would start
// two searches per click.
void ConnectionPromptView::addCamera(PTPCameraManaging& other)
{
    connect(m_search, &QPushButton::clicked, &other, [&other] { other.startSearching(); });
    setMaker({});
}

void ConnectionPromptView::setMaker(const QString& maker)
{
    m_title->setText(
        maker.isEmpty() ? QStringLiteral("Connect Your Camera") : QStringLiteral("Connect Your %1 Camera").arg(maker));
}

void ConnectionPromptView::followStatusOf(PTPCameraManaging& camera)
{
    // Keeps the existing view, and whatever it shows, when the manager has not changed.
    if (m_statusCamera == &camera)
        return;
    m_statusCamera = &camera;
    // A status view is bound to its manager by reference for life, so following another one takes
    // a new view.
    auto* status = new ConnectionStatusView(camera, this);
    status->setObjectName(QStringLiteral("statusView"));
    // replaceWidget hands back the old layout item, which the caller must delete. That does not
    // delete the widget inside it, hence the separate delete that follows.
    delete layout()->replaceWidget(m_status, status);
    delete m_status;
    m_status = status;
}

QString ConnectionPromptView::title() const
{
    return m_title->text();
}
