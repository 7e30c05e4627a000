// libFuzzer target: the terms page as a server sends it. Its charset is
// sniffed and the bytes decoded (LegalPageLoader::decode), the page is read
// and reduced to what the terms view shows (LegalPageLoader::shownPage), that
// is read and laid out as the view does (LegalPageLoader::readDocument),
// and the failure page is made with the page's text as its reason. The
// decoded text must be well-formed, and without a declared charset UTF-8's or
// else Latin-1's; what is shown holds no picture, table or frame and links
// only to the web; a failure page's reason stays text, never markup.
#include "FuzzSupport.h"
#include "service/LegalPageLoader.h"

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

using fuzz::check;

namespace {

std::optional<QString> decodedAs(QStringConverter::Encoding encoding, const QByteArray& bytes)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isWebLink(const QString& href)
{
    const QString scheme = QUrl(href).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

/// What the document holds beyond paragraphs of text: a picture, a table or frame, a list, a
/// link (`links` allows web links).
bool holdsMarkup(const QTextDocument& document, bool links)
{
    if (!document.rootFrame()->childFrames().isEmpty())
        return true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.textList())
            return true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                return true;
            if ((format.isAnchor() || !format.anchorHref().isEmpty()) && !(links && isWebLink(format.anchorHref())))
                return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QString page = LegalPageLoader::decode(bytes);
    check(page == LegalPageLoader::decode(bytes), "the same bytes decode to another text");
    check(QStringView(page).isValidUtf16(), "the decoded page is no valid text");
    if (!QStringConverter::encodingForHtml(bytes)) {
        check(page == decodedAs(QStringConverter::Utf8, bytes).value_or(QString::fromLatin1(bytes)),
            "a page without a charset is read neither as UTF-8 nor as Latin-1");
    }

    // As the terms view shows it, at a window's width.
    const std::shared_ptr<QTextDocument> shown = LegalPageLoader::readDocument(LegalPageLoader::shownPage(page));
    check(!holdsMarkup(*shown, true), "the shown page holds a picture, a table, a frame or a local link");
    shown->setTextWidth(480);
    (void)shown->size();
    (void)shown->toPlainText();

    // A reason from the server (an error page's text) is shown as it stands.
    const QString reason = page.left(4096);
    const std::shared_ptr<QTextDocument> failure = LegalPageLoader::readDocument(LegalPageLoader::failurePage(reason));
    check(!holdsMarkup(*failure, false), "the failure page's reason became markup");
    check(failure->toPlainText().startsWith(QStringLiteral("Failed to load terms: ")),
        "the failure page does not say it failed");
    return 0;
}
