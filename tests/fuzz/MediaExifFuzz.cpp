// libFuzzer target: what a photo file says about itself, read with exiv2
// through the program's own reader (ExifReader::read, over a file in
// memory), and the EXIF date texts (ExifReader::parseDate). A date read
// must be a valid one, and the date text of a photo must read as its date.
#include "FuzzSupport.h"
#include "media/exif/ExifReader.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::MemoryFile file;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    if (const auto metadata = ExifReader::read(file.hold(bytes))) {
        if (metadata->taken)
            check(metadata->taken->isValid(), "an invalid capture date");
        check(metadata->pixelSize == QSize() || (metadata->pixelSize.width() > 0 && metadata->pixelSize.height() > 0),
            "a picture size no picture can have");
        if (metadata->original && metadata->taken) {
            const auto original = ExifReader::parseDate(metadata->original->dateTime);
            check(!original || original->isValid(), "an invalid original date");
        }
    }
    if (const auto date = ExifReader::parseDate(QString::fromUtf8(bytes))) {
        check(date->isValid(), "an invalid date read from a date text");
        check(ExifReader::parseDate(date->toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"))) == date,
            "a date does not read back from its own text");
    }
    return 0;
}
