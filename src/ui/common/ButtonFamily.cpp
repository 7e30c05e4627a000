/*
 * Draws the shared button panel and keeps each button's title colours in line with its role.
 * setButtonRole() stores the role as a dynamic property, which buttonRole() reads back, and
 * attaches one RoleLabel child that rewrites the button's palette at once and on every theme
 * change.
 */
#include "ui/common/ButtonFamily.h"

#include "presentation/ThemeManager.h"

#include <QAbstractButton>
#include <QPainter>

#include <algorithm>

namespace ui {

namespace {

constexpr char kRoleProperty[] = "quorvexButtonRole";

// Keeps a button's title colours on its role's label colour across theme changes.
class RoleLabel final : public QObject {
public:
    // As a child of the button it is deleted with it, which keeps the reference valid and ends the
    // connection.
    explicit RoleLabel(QAbstractButton& button)
        : QObject(&button)
        , m_button(button)
    {
        setObjectName(QStringLiteral("buttonRoleLabel"));
        connect(&ThemeManager::shared(), &ThemeManager::changed, this, &RoleLabel::apply);
    }

    void apply()
    {
        const ButtonColors colours = buttonColors(ThemeManager::shared().current(), buttonRole(&m_button));
        QPalette pal = m_button.palette();
        // A disabled button's title fades with its panel, so it does not look ready to press.
        const QColor faded = withOpacity(colours.label, ButtonFamily::kDisabledOpacity);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor label = group == QPalette::Disabled ? faded : colours.label;
            pal.setColor(group, QPalette::ButtonText, label);
            pal.setColor(group, QPalette::WindowText, label);
        }
        m_button.setPalette(pal);
        m_button.update();
    }

private:
    QAbstractButton& m_button;
};

} // namespace

namespace ButtonFamily {

double opacity(bool enabled, bool pressed)
{
    if (!enabled)
        return kDisabledOpacity;
    return pressed ? kPressedOpacity : 1.0;
}

// The radius is a quarter of the height up to 10: a panel 24 high gets 6, one of 40 or more gets
// 10.
void paintPanel(QPainter& painter, const QRectF& rect, const ButtonColors& colours, bool hovered)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Small buttons are less round, so their sides stay straight edges.
    const double radius = std::min(kCornerRadius, rect.height() / 4);
    const QRectF shape = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = colours.fill;
    // A translucent fill becomes denser under the pointer, 0.5 going to 0.7 and capped at 1; an
    // opaque one becomes 8 % brighter instead.
    if (hovered)
        fill = fill.alpha() < 255 ? withOpacity(fill, std::min(1.0, fill.alphaF() * 1.4)) : fill.lighter(108);
    painter.setBrush(fill);
    painter.setPen(colours.outline.isValid() ? QPen(colours.outline, 1) : QPen(Qt::NoPen));
    painter.drawRoundedRect(shape, radius, radius);
    painter.restore();
}

} // namespace ButtonFamily

void setButtonRole(QAbstractButton& button, ButtonRole role)
{
    // Stored before apply() runs below, since apply() reads the role back from this property.
    button.setProperty(kRoleProperty, int(role));
    // The child is known by its name alone, so no other direct child of a button may use that
    // name, or the cast would be wrong.
    auto* label = static_cast<RoleLabel*>(
        button.findChild<QObject*>(QStringLiteral("buttonRoleLabel"), Qt::FindDirectChildrenOnly));
    if (!label)
        label = new RoleLabel(button);
    label->apply();
}

void refreshButtonRole(QWidget& widget)
{
    // A widget that was never given a role has no such child and stays as it is.
    if (auto* label = static_cast<RoleLabel*>(
            widget.findChild<QObject*>(QStringLiteral("buttonRoleLabel"), Qt::FindDirectChildrenOnly)))
        label->apply();
}

ButtonRole buttonRole(const QWidget* button)
{
    // A null widget counts as one without a role.
    const QVariant role = button ? button->property(kRoleProperty) : QVariant();
    return role.isValid() ? ButtonRole(role.toInt()) : ButtonRole::normal;
}

} // namespace ui
