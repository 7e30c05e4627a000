#pragma once

#include "templates/VraxTemplateSidebarController.h"
#include "ui/common/BusySpinner.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

/// One thumbnail of the template sidebar: a card with the rendered template
/// (framed white, a black hairline inside), the template's name below it when
/// names are shown, and the mark of the active template. The picture comes
/// from the sidebar's controller, which renders it in the background; until
/// then a small spinner turns, and a template that cannot be drawn shows a
/// warning with the reason as its tool tip. The whole card takes clicks.
class VraxTemplateSidebarCell final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardInset = 4;
    static constexpr int kSpacing = 3;
    static constexpr int kCornerRadius = 6;
    static constexpr int kPictureMargin = 3;
    static constexpr int kShadowReach = 4; ///< room around the card for its shadow

    VraxTemplateSidebarCell(VraxTemplateSidebarController& controller, QString url, QWidget* parent = nullptr);

    QString url() const { return m_url; }
    /// Shows another template (the picture is asked for anew).
    void setUrl(const QString& url);

    void setSelected(bool selected);
    void setThumbHeight(double height);
    void setShowName(bool show);

    bool showsProgress() const { return !m_rendered && m_failure.isEmpty(); }
    bool showsFailure() const { return !m_failure.isEmpty(); }
    /// The name under the picture: the file name without its extension.
    QString displayName() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr const char* kFailureText = "Cannot render";

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void adopt();
    void updateSpinner();
    /// The name broken into at most two lines for `width`; kept for the last
    /// width asked, as layouts ask many times and text layout is not cheap.
    const QStringList& nameLines(int width) const;
    QRect cardRect() const;
    QRect pictureArea() const;

    QPointer<VraxTemplateSidebarController> m_controller;
    QString m_url;
    bool m_selected = false;
    double m_thumbHeight = VraxTemplateSidebarController::kDefaultThumbHeight;
    bool m_showName = true;
    std::optional<QImage> m_rendered;
    QString m_failure;
    ui::BusySpinner* m_spinner;
    bool m_pressed = false;
    mutable int m_nameWidth = -1;
    mutable QStringList m_nameLines;
};
