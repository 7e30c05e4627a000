#pragma once

#include "foundation/UnifiedPhotoInfo.h"

#include <QPoint>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

/// The detail page's bottom band: the photo's lines under a grab handle,
/// 150 points high while expanded and a 28-point strip while collapsed. A
/// click switches it; a drag of more than 40 points down closes it, up opens it.
class DetailInfoDrawer final : public QWidget {
    Q_OBJECT
public:
    explicit DetailInfoDrawer(QWidget* parent = nullptr);

    void setInfo(const UnifiedPhotoInfo& info);
    void setExpanded(bool expanded);
    /// The labels of the list, for tests: label and value per row, title alone per section.
    QList<QLabel*> lineLabels() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void animateHeight(double to);

    bool m_expanded = true;
    QScrollArea* m_scroll;
    QWidget* m_list;
    QVBoxLayout* m_lines;
    QVariantAnimation* m_animation;
    std::optional<QPoint> m_pressedAt;
};
