/*
 * Derives the still sizes and the aspect from what a subclass answers to formats() and
 * activeFormat().
 */
#include "videocamera/VideoCamera.h"

QList<QSize> VideoCamera::allStillSizes() const
{
    QList<QSize> out;
    for (const VideoCameraFormat& format : formats())
        out += format.stillSizes();
    return out;
}

QList<QSize> VideoCamera::activeStillSizes() const
{
    const QList<VideoCameraFormat> all = formats();
    const int index = activeFormat();
    // activeFormat() may be -1, as for a camera without a device; the list is then empty.
    return index >= 0 && index < all.size() ? all[index].stillSizes() : QList<QSize>{};
}

double VideoCamera::videoAspect() const
{
    const QList<VideoCameraFormat> all = formats();
    const int index = activeFormat();
    // Checked before dividing; 1280 x 720 gives about 1.78.
    if (index < 0 || index >= all.size() || all[index].videoSize.height() <= 0)
        return 0;
    return double(all[index].videoSize.width()) / all[index].videoSize.height();
}
