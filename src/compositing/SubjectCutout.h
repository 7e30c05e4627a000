#pragma once

#include <QImage>

/// A photo's subject on a transparent ground, as the compositing screen hands
/// it to TemplateCompositor: the photo's pixel size, premultiplied ARGB, alpha
/// 0 wherever the subject is not. When no subject was found the whole photo
/// stands in, opaque, and `wholePhoto` says so.
///
/// The background remover produces the mask (grey: white keeps the photo's
/// pixel, black makes it transparent, greys blend); `fromMask` does the rest,
/// so every cut-out is made the same way whatever found the subject.
struct SubjectCutout {
    QImage image;
    bool wholePhoto = false;

    /// The photo with the mask's grey level as alpha. The mask is scaled to
    /// the photo's size when it differs (a model may work on a smaller copy).
    /// A null photo or mask gives a null image.
    static SubjectCutout fromMask(const QImage& photo, const QImage& mask);

    /// The uncut photo, for a photo in which nothing stands out as a subject
    /// (an opaque photo handed over whole keeps its own pixels).
    static SubjectCutout uncut(QImage photo);
};
