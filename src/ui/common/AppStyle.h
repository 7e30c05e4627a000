#pragma once

#include "presentation/ThemeColors.h"

#include <QProxyStyle>

namespace ui {

/// The application's one look over Qt's Fusion style, in the colours of the
/// current theme: push and tool buttons of the shared button family, fields
/// and boxes on the field ground with an outline at 3:1, check and radio
/// marks likewise, no dotted focus frames (the focus ring shows where the
/// keyboard is), and the program's own symbols where Qt would show its stock
/// icons (message boxes, dialogs).
class AppStyle final : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle();

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget) const override;
    QSize sizeFromContents(
        ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override;
    QIcon standardIcon(
        StandardPixmap icon, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
    QPixmap standardPixmap(
        StandardPixmap icon, const QStyleOption* option = nullptr, const QWidget* widget = nullptr) const override;
};

/// Installs the application's look once: its style, the focus ring and the
/// way sheets stand over their window. Call after the QApplication exists.
void installAppLook();

} // namespace ui
