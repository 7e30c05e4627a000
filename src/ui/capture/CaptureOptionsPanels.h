#pragma once

#include <QString>

class CaptureScreenSettings;
class QWidget;

/// The option panels that the capture screen's gears open in layout edit mode.
/// Every control writes its setting at once; the panels keep no state.
namespace CaptureOptionsPanels {

/// The photos area's options: thumbnail size, fill, index badge, captions, selection colour.
QWidget* photoGridOptions(CaptureScreenSettings& settings, QWidget* parent);
/// The template sidebar's options: thumbnail height and template names.
QWidget* vraxSidebarOptions(CaptureScreenSettings& settings, QWidget* parent);
/// A size slider's read-out: the whole number, fraction dropped, then "pt" ("120pt" for 120.9).
QString pointsText(double points);

} // namespace CaptureOptionsPanels
