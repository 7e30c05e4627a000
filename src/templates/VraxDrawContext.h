#pragma once

#include <QImage>
#include <QPainter>

/// What the drawing steps of one render share: the painter on the canvas
/// (its transform maps template units to canvas pixels) and how many canvas
/// pixels one template unit takes.
struct VraxDrawContext {
    QPainter& painter;
    QImage& canvas; ///< 72 dpi, so font points are template units
    double scale = 1.0;
};
