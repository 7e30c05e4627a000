/*
 * Two pages that stand in for the photo library while its folder cannot be used. The first asks
 * for a folder and hands the answer to the manager; the second names the folder that cannot be
 * read and redraws itself when the theme changes. Neither switches pages itself, and both keep
 * references, so the managers must outlive them.
 */
#include "ui/library/LibraryAccessViews.h"

#include "media/LocalPhotosManager.h"
#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"
#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Starts without a picture; the callers set one later.
QLabel* symbolLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* detailLabel(const QString& text, QWidget* parent)
{
    QLabel* label = ui::plainLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // A palette role instead of a fixed colour, so the muted text follows the widget's palette.
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setContentsMargins(32, 0, 32, 0);
    return label;
}

// Works on a copy and expects a base font sized in points, since pointSizeF() is -1 for one sized
// in pixels. A 10 point base with factor 1.6 gives 16 points.
QFont scaled(const QFont& base, double factor, bool bold)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

} // namespace

AuthorizationPromptView::AuthorizationPromptView(LocalPhotosManager& manager, FolderChooser chooser, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_chooser(std::move(chooser))
    , m_allow(new QPushButton(tr("Allow Access"), this))
{
    m_allow->setObjectName(QStringLiteral("allowButton"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(16);
    column->addStretch();
    QLabel* symbol = symbolLabel(this);
    ui::showSymbol(*symbol, u"photo.on.rectangle.angled", 56, QPalette::Highlight);
    column->addWidget(symbol);
    auto* title = new QLabel(tr("Photo Library Access"), this);
    title->setFont(scaled(font(), 1.6, true));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(detailLabel(tr("Allow this app to read a photo folder (your Pictures folder unless you choose "
                                     "another) to browse and search photos. Nothing in it is changed."),
        this));
    m_allow->setDefault(true);
    column->addWidget(m_allow, 0, Qt::AlignHCenter);
    column->addStretch();

    connect(m_allow, &QPushButton::clicked, this, [this] {
        // A missing chooser and a cancelled one both end as an empty string, so neither grants
        // access to the default folder; that folder is only the chooser's suggestion.
        const QString folder = m_chooser ? m_chooser(this, LocalPhotosManager::defaultFolder()) : QString();
        if (!folder.isEmpty())
            m_manager.grantAccess(folder);
        else
            m_manager.ensureAuthorization(); // still undecided: the prompt stays
    });
}

AuthorizationDeniedView::AuthorizationDeniedView(LocalPhotosManager& manager, ThemeManager& themes, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_themes(themes)
    , m_symbol(symbolLabel(this))
    , m_detail(detailLabel({}, this))
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addStretch();
    column->addWidget(m_symbol);
    auto* title = new QLabel(tr("Photos access denied"), this);
    title->setFont(scaled(font(), 1.15, true));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(m_detail);
    column->addStretch();
    // The colour is baked into the symbol's pixmap, so a theme change needs a new one. The direct
    // call after this draws the first.
    connect(&m_themes, &ThemeManager::changed, this, &AuthorizationDeniedView::refresh);
    refresh();
}

void AuthorizationDeniedView::refresh()
{
    // The global palette() is meant here, not the QWidget member of the same name.
    const QColor warning = ::palette(m_themes.current()).warningText;
    m_symbol->setPixmap(ui::tintedIcon(ui::symbolIcon(u"lock.shield"), warning).pixmap(48, 48));
    // The path is asked of the manager on each refresh, so the text names the folder set at that
    // moment.
    m_detail->setText(tr("The photo folder \u201c%1\u201d is missing or cannot be read. Put it back or make it "
                         "readable for your user, then open this page again.")
                          .arg(m_manager.folder()));
}
