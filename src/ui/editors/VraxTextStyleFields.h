#pragma once

#include "templates/VraxLayerRecords.h"

#include <QWidget>

#include <functional>
#include <optional>

class DecorationEditFields;
class QLineEdit;
class ThemedSegmentedPicker;
class VraxColorWell;
class VraxStepper;

/// The look of a text box's or stamp's text, as the style fields edit it.
struct VraxTextStyle {
    QString fontName;
    double fontSize = 16;
    VraxColor color = VraxColor::opaqueBlack();
    QString textAlignment;
    double rotation = 0; ///< radians
    std::optional<VraxShadowAttrs> shadow;
    std::optional<VraxBorderAttrs> border;
    std::optional<VraxBackgroundAttrs> background;

    template <class Layer>
    static VraxTextStyle of(const Layer& l)
    {
        return {l.fontName, l.fontSize, l.color, l.textAlignment, l.rotation, l.shadow, l.border, l.background};
    }
};

/// One committed change of the style fields: exactly one field is present.
struct VraxStyleEdit {
    std::optional<QString> fontName = std::nullopt;
    std::optional<double> fontSize = std::nullopt;
    std::optional<VraxColor> color = std::nullopt;
    std::optional<QString> textAlignment = std::nullopt;
    std::optional<double> rotation = std::nullopt; ///< radians
    std::optional<VraxShadowAttrs> shadow = std::nullopt;
    std::optional<VraxBorderAttrs> border = std::nullopt;
    std::optional<VraxBackgroundAttrs> background = std::nullopt;

    /// The same change as a text-box or stamp edit record.
    template <class Edits>
    Edits as() const
    {
        Edits e;
        e.fontName = fontName;
        e.fontSize = fontSize;
        e.color = color;
        e.textAlignment = textAlignment;
        e.rotation = rotation;
        e.shadow = shadow;
        e.border = border;
        e.background = background;
        return e;
    }
};

/// Font and size, colour, alignment and rotation (shown in degrees), then the
/// decoration fields: the part the text-box and stamp editors share. Every
/// change commits at once; what it shows is seeded once and kept when the
/// layer is handed in again.
class VraxTextStyleFields final : public QWidget {
    Q_OBJECT
public:
    using Commit = std::function<void(const VraxStyleEdit&)>;

    VraxTextStyleFields(const VraxTextStyle& style, Commit onCommit, QWidget* parent = nullptr);

    /// The layer as reloaded: new fallback colours, the same drafts.
    void refresh(const VraxTextStyle& style);

private:
    void commit(VraxStyleEdit edit) const;

    VraxTextStyle m_style;
    Commit m_onCommit;
    QString m_fontNameDraft;
    std::optional<VraxColor> m_colorDraft;
    QString m_alignmentDraft;

    QLineEdit* m_font;
    VraxStepper* m_size;
    VraxColorWell* m_color;
    ThemedSegmentedPicker* m_alignment;
    VraxStepper* m_rotation;
    DecorationEditFields* m_decorations;
};

/// A line field whose every edit reaches `onEdit` as the whole new text,
/// without the characters a template file cannot carry.
void connectWritableEdits(QLineEdit* field, QString& draft, std::function<void(const QString&)> onEdit);
