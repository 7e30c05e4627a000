#pragma once

#include "templates/VraxLayerEditDrafts.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QWidget;
class VraxColorWell;
class VraxStepper;

/// The background fill, border and shadow of a text box or stamp. Each
/// change of one of its fields hands the complete record of that decoration
/// to its callback at once; a decoration switched off travels as a record
/// with `enabled` false. What it shows is seeded once from the layer's
/// records (or the defaults) and kept when the layer is handed in again.
class DecorationEditFields final : public QWidget {
    Q_OBJECT
public:
    using CommitShadow = std::function<void(const VraxShadowAttrs&)>;
    using CommitBorder = std::function<void(const VraxBorderAttrs&)>;
    using CommitBackground = std::function<void(const VraxBackgroundAttrs&)>;

    DecorationEditFields(std::optional<VraxShadowAttrs> shadow, std::optional<VraxBorderAttrs> border,
        std::optional<VraxBackgroundAttrs> background, CommitShadow onCommitShadow, CommitBorder onCommitBorder,
        CommitBackground onCommitBackground, QWidget* parent = nullptr);

    /// The layer as reloaded: new fallback colours, the same drafts.
    void refresh(std::optional<VraxShadowAttrs> shadow, std::optional<VraxBorderAttrs> border,
        std::optional<VraxBackgroundAttrs> background);

private:
    void commitShadow();
    void commitBorder();
    void commitBackground();
    void updateEnabled();

    std::optional<VraxShadowAttrs> m_initialShadow;
    std::optional<VraxBorderAttrs> m_initialBorder;
    std::optional<VraxBackgroundAttrs> m_initialBackground;
    CommitShadow m_onCommitShadow;
    CommitBorder m_onCommitBorder;
    CommitBackground m_onCommitBackground;
    VraxLayerEditDrafts::DecorationDrafts m_drafts;

    QCheckBox* m_backgroundToggle;
    VraxColorWell* m_backgroundColor;
    QCheckBox* m_borderToggle;
    VraxColorWell* m_borderColor;
    QWidget* m_borderWidthRow;
    VraxStepper* m_borderWidth;
    QCheckBox* m_clipToggle;
    QCheckBox* m_shadowToggle;
    VraxColorWell* m_shadowColor;
    QWidget* m_blurRow;
    VraxStepper* m_shadowBlur;
    QWidget* m_offsetRow;
    VraxStepper* m_shadowOffsetX;
    VraxStepper* m_shadowOffsetY;
};
