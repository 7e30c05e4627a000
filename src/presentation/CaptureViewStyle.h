#pragma once

#include "foundation/RawTextEnum.h"

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>

/// How the capture screen lays out the session's photos; stored under
/// `SettingsKeys::captureViewStyle` by its raw text.
enum class CaptureViewStyle { grid, stripWithPreview, previewWithSideStrip, latestOnly };

template <>
struct RawTextCases<CaptureViewStyle> {
    static constexpr std::array<RawTextCase<CaptureViewStyle>, 4> cases{{
        {CaptureViewStyle::grid, "grid", "Grid view"},
        {CaptureViewStyle::stripWithPreview, "stripWithPreview", "Strip with preview view"},
        {CaptureViewStyle::previewWithSideStrip, "previewWithSideStrip", "Preview with side strip view"},
        {CaptureViewStyle::latestOnly, "latestOnly", "Latest photo only view"},
    }};
};

/// The symbol of the style's picker button.
QString iconSystemName(CaptureViewStyle style);
/// The picker button's accessible name.
QString accessibilityLabel(CaptureViewStyle style);
/// The stored text read as a style: anything but an exact raw value is `grid`.
CaptureViewStyle captureViewStyleFromStored(QStringView stored);

/// Whether and where the spotlight view draws its thumbnail strip.
enum class SpotlightStripLayout { none, horizontalTop, verticalRight };

/// The spotlight layout of a style; none for `grid`, which is the screen's own grid.
std::optional<SpotlightStripLayout> spotlightLayout(CaptureViewStyle style);

/// The corner of a thumbnail's number badge ("captureGridIndexCorner").
enum class IndexCorner { topLeading, topTrailing, bottomLeading, bottomTrailing };

template <>
struct RawTextCases<IndexCorner> {
    static constexpr std::array<RawTextCase<IndexCorner>, 4> cases{{
        {IndexCorner::topLeading, "topLeading", "Top-left"},
        {IndexCorner::topTrailing, "topTrailing", "Top-right"},
        {IndexCorner::bottomLeading, "bottomLeading", "Bottom-left"},
        {IndexCorner::bottomTrailing, "bottomTrailing", "Bottom-right"},
    }};
};

/// The colour of selection marks ("captureGridSelectionColor").
enum class SelectionColorChoice { accent, blue, red, green, orange, purple, yellow, white };

template <>
struct RawTextCases<SelectionColorChoice> {
    static constexpr std::array<RawTextCase<SelectionColorChoice>, 8> cases{{
        {SelectionColorChoice::accent, "accent", "System accent"},
        {SelectionColorChoice::blue, "blue", "Blue"},
        {SelectionColorChoice::red, "red", "Red"},
        {SelectionColorChoice::green, "green", "Green"},
        {SelectionColorChoice::orange, "orange", "Orange"},
        {SelectionColorChoice::purple, "purple", "Purple"},
        {SelectionColorChoice::yellow, "yellow", "Yellow"},
        {SelectionColorChoice::white, "white", "White"},
    }};
};

/// The choice's colour; `accent` is the theme's accent colour given.
QColor selectionColor(SelectionColorChoice choice, const QColor& accent);
