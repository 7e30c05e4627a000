#pragma once

#include "service/TemplateSet.h"

#include <QImage>
#include <QWidget>

#include <optional>

class PreviewTile;
class QLabel;

/// One template set in a list: its landscape preview (60 by 45), the title
/// and "Priority: n" under it, and a check mark at the end when it is the
/// set in use.
class TemplateSetRow final : public QWidget {
    Q_OBJECT
public:
    explicit TemplateSetRow(const TemplateSet& set, QWidget* parent = nullptr);

    void setPreview(std::optional<QImage> preview);
    void setMarked(bool marked);
    bool isMarked() const;

private:
    PreviewTile* m_preview;
    QLabel* m_title;
    QLabel* m_priority;
    QLabel* m_mark;
};
