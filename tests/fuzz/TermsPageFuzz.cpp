// libFuzzer target: the terms page as a server sends it. Its charset is
// sniffed and the bytes decoded (LegalPageLoader::decode), the page is read
// by the rich-text reader the terms view shows it with (QTextDocument, which
// loads nothing here either) and laid out, and the failure page is made with
// the page's text as its reason. The decoded text must be well-formed, and
// without a declared charset UTF-8's or else Latin-1's; a failure page's
// reason must stay text, never markup.
#include "FuzzSupport.h"
#include "service/LegalPageLoader.h"

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

using fuzz::check;

namespace {

/// A document that loads nothing, as the terms view's does.
class LoadsNothing final : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

std::optional<QString> decodedAs(QStringConverter::Encoding encoding, const QByteArray& bytes)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

/// Whether the document holds anything but paragraphs of text: a link, a picture, a table, a list.
bool holdsMarkup(const QTextDocument& document)
{
    if (!document.rootFrame()->childFrames().isEmpty())
        return true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.textList())
            return true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() || format.isImageFormat() || !format.anchorHref().isEmpty())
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
    LoadsNothing shown;
    shown.setHtml(page);
    shown.setTextWidth(480);
    (void)shown.size();
    (void)shown.toPlainText();

    // A reason from the server (an error page's text) is shown as it stands.
    const QString reason = page.left(4096);
    LoadsNothing failure;
    failure.setHtml(LegalPageLoader::failurePage(reason));
    check(!holdsMarkup(failure), "the failure page's reason became markup");
    check(failure.toPlainText().startsWith(QStringLiteral("Failed to load terms: ")),
        "the failure page does not say it failed");
    return 0;
}
