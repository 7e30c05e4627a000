#include "ui/common/ThemePalette.h"

#include "presentation/ThemeManager.h"
#include "ui/common/ButtonFamily.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QWidget>

namespace ui {

QPalette themedPalette(AppTheme theme)
{
    const ThemePalette& colors = palette(theme);
    const bool dark = colorScheme(theme) == ColorScheme::dark;
    QPalette p = QApplication::style() ? QApplication::style()->standardPalette() : QPalette();

    p.setColor(QPalette::Window, colors.background);
    p.setColor(QPalette::WindowText, colors.foreground);
    p.setColor(QPalette::Text, colors.foreground);
    p.setColor(QPalette::BrightText, colors.foreground);
    p.setColor(QPalette::PlaceholderText, colors.tertiaryText);
    p.setColor(QPalette::ButtonText, colors.foreground);
    // Fields, lists and buttons sit a step away from the window colour. On the
    // brand theme a good step down: the style lightens dark button faces again,
    // and a lighter blue would take white text below 4:1; a dialog's default
    // button is lightened once more (a tenth of the white selection colour).
    const ThemePalette& light = palette(AppTheme::light);
    // Fields on the dark theme a step lighter than its window (a darker one would all but vanish).
    const QColor field = theme == AppTheme::dark ? composited(withOpacity(colors.foreground, 0.07), colors.background)
                                                 : colors.background.darker(125);
    p.setColor(QPalette::Base, dark ? field : light.background);
    p.setColor(QPalette::AlternateBase,
        dark ? colors.background.darker(115) : composited(withOpacity(light.veil, 0.05), light.background));
    p.setColor(QPalette::Button,
        dark ? (theme == AppTheme::pictavo ? colors.background.darker(185) : colors.background.lighter(115))
             : composited(withOpacity(light.veil, 0.09), light.background));
    p.setColor(QPalette::Highlight, colors.selection);
    p.setColor(QPalette::HighlightedText, colors.selectionForeground);
    p.setColor(QPalette::Link, theme == AppTheme::light ? colors.activeText : colors.accent);
    p.setColor(QPalette::ToolTipBase, colors.background);
    p.setColor(QPalette::ToolTipText, colors.foreground);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, composited(colors.tertiaryForeground, colors.background));
    return p;
}

void followTheme(QWidget& widget, QPalette::ColorRole role, std::function<QColor(AppTheme)> color)
{
    auto apply = [&widget, role, color = std::move(color)] {
        const QColor chosen = color(ThemeManager::shared().current());
        QColor faded = chosen;
        faded.setAlphaF(chosen.alphaF() * 0.4); // a disabled control still looks disabled
        QPalette pal = widget.palette();
        pal.setColor(QPalette::Active, role, chosen);
        pal.setColor(QPalette::Inactive, role, chosen);
        pal.setColor(QPalette::Disabled, role, faded);
        widget.setPalette(pal);
    };
    apply();
    QObject::connect(&ThemeManager::shared(), &ThemeManager::changed, &widget, apply);
}

namespace {

// Keeps one widget's text on one colour role; a second call only changes the role.
class TextColorFollower final : public QObject {
public:
    TextColorFollower(QWidget& widget, QColor ThemePalette::*role)
        : QObject(&widget)
        , m_widget(widget)
        , m_role(role)
    {
        setObjectName(QStringLiteral("textColorFollower"));
        connect(&ThemeManager::shared(), &ThemeManager::changed, this, &TextColorFollower::apply);
    }

    void setRole(QColor ThemePalette::*role)
    {
        m_role = role;
        apply();
    }

    void apply()
    {
        const QColor colour = ::palette(ThemeManager::shared().current()).*m_role;
        QPalette pal = m_widget.palette();
        for (const QPalette::ColorRole each : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            pal.setColor(QPalette::Active, each, colour);
            pal.setColor(QPalette::Inactive, each, colour);
        }
        m_widget.setPalette(pal);
    }

private:
    QWidget& m_widget;
    QColor ThemePalette::*m_role;
};

TextColorFollower* textColorFollower(QWidget& widget)
{
    // Found by name: the follower has no meta-object of its own to cast by.
    return static_cast<TextColorFollower*>(
        widget.findChild<QObject*>(QStringLiteral("textColorFollower"), Qt::FindDirectChildrenOnly));
}

} // namespace

void applyTheme(AppTheme theme)
{
    const QPalette palette = themedPalette(theme);
    QApplication::setPalette(palette);
    // Windows that exist already do not all pick up a new application palette.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->setPalette(palette);
    // A style sheet fixes the palette of every widget under it when it is applied, so
    // those would keep the previous theme's colours: apply each sheet again. That puts
    // back what a text colour follower set before, so the followers apply again after.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (!widget->styleSheet().isEmpty())
            widget->setStyleSheet(widget->styleSheet());
    }
    for (QWidget* widget : widgets) {
        if (TextColorFollower* follower = textColorFollower(*widget))
            follower->apply();
        refreshButtonRole(*widget);
    }
}

void followTextColor(QWidget& widget, QColor ThemePalette::*role)
{
    TextColorFollower* follower = textColorFollower(widget);
    if (!follower)
        follower = new TextColorFollower(widget, role);
    follower->setRole(role);
}

namespace {

// Keeps one widget's style sheet made from the current theme; a second call replaces the sheet.
class StyleSheetFollower final : public QObject {
public:
    explicit StyleSheetFollower(QWidget& widget)
        : QObject(&widget)
        , m_widget(widget)
    {
        setObjectName(QStringLiteral("styleSheetFollower"));
        connect(&ThemeManager::shared(), &ThemeManager::changed, this, &StyleSheetFollower::apply);
    }

    void setSheet(std::function<QString(const ThemePalette&)> sheet)
    {
        m_sheet = std::move(sheet);
        apply();
    }

    void apply() { m_widget.setStyleSheet(m_sheet(::palette(ThemeManager::shared().current()))); }

private:
    QWidget& m_widget;
    std::function<QString(const ThemePalette&)> m_sheet;
};

// Paints the raised surface behind a widget's own drawing and its children.
class RaisedSurface final : public QObject {
public:
    RaisedSurface(QWidget& widget, qreal radius)
        : QObject(&widget)
        , m_radius(radius)
    {
        widget.installEventFilter(this);
        connect(&ThemeManager::shared(), &ThemeManager::changed, &widget, qOverload<>(&QWidget::update));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* widget = static_cast<QWidget*>(watched);
            QPainter painter(widget);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(::palette(ThemeManager::shared().current()).raised);
            painter.drawRoundedRect(QRectF(widget->rect()), m_radius, m_radius);
        }
        return false;
    }

private:
    qreal m_radius;
};

} // namespace

void paintRaisedSurface(QWidget& widget, qreal radius)
{
    new RaisedSurface(widget, radius);
}

void followStyleSheet(QWidget& widget, std::function<QString(const ThemePalette&)> sheet)
{
    auto* follower = static_cast<StyleSheetFollower*>(
        widget.findChild<QObject*>(QStringLiteral("styleSheetFollower"), Qt::FindDirectChildrenOnly));
    if (!follower)
        follower = new StyleSheetFollower(widget);
    follower->setSheet(std::move(sheet));
}

QString styleSheetColor(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

void followFilledLook(QAbstractButton& button, QColor ThemePalette::*fill)
{
    // The text roles stand for the tints of the button family.
    ButtonRole role = ButtonRole::normal;
    if (fill == &ThemePalette::successText)
        role = ButtonRole::success;
    else if (fill == &ThemePalette::warningText)
        role = ButtonRole::warning;
    else if (fill == &ThemePalette::errorText)
        role = ButtonRole::destructive;
    else if (fill == &ThemePalette::activeText)
        role = ButtonRole::active;
    QFont font = button.font();
    font.setWeight(QFont::DemiBold);
    button.setFont(font);
    setButtonRole(button, role);
}

} // namespace ui
