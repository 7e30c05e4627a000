// libFuzzer target: webcam frames into the QR scanner, as the login sheet's
// camera hands them over: a frame of a real size in one of the pixel formats
// USB cameras deliver (WebcamFrames.h) turned into a picture the way the
// video backend does it (QVideoFrame::toImage), then read by what the
// scanner's worker runs on each frame (QRScanner::examine: scaled down when
// wide, then ZXing). A text read must come out cleaned (no control or format
// characters, within the length limit): it goes into the login's fields.
#include "FuzzSupport.h"
#include "WebcamFrames.h"
#include "videocamera/QRScanner.h"
#include "videocamera/ScannedText.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QVideoFrame frame = fuzz::webcam::frameOf({data, size});
    if (!frame.isValid())
        return 0;
    const QImage picture = frame.toImage();
    const QString text = QRScanner::examine(picture);
    check(text.size() <= ScannedText::maximumLength, "a scanned text beyond the length limit");
    check(ScannedText::clean(text) == text, "a scanned text with characters cleaning removes");
    return 0;
}
