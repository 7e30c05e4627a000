// libFuzzer target: the login codes a scanned QR code or an opened URL hands
// over (LoginQRParser::parse, the one reader of both), and the filters of
// what lands in the login fields (CaptureInputFilter).
#include "FuzzSupport.h"
#include "foundation/Blanks.h"
#include "service/CaptureInputFilter.h"
#include "service/LoginQRParser.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    if (const auto credentials = LoginQRParser::parse(text)) {
        check(
            !credentials->account.isEmpty() && !credentials->locationCode.isEmpty(), "a login code with a blank field");
        check(credentials->account == trimBlanks(credentials->account)
                && credentials->locationCode == trimBlanks(credentials->locationCode),
            "a login code's field with blanks at an end");
        check(!credentials->account.contains(QLatin1Char(',')), "an account that holds the separator");
        // The code this program would show for the same login reads back the same.
        const auto again = LoginQRParser::parse(
            QStringLiteral("QUASKEN:") + credentials->account + QLatin1Char(',') + credentials->locationCode);
        check(again == credentials, "a login code does not read back from its own fields");
        check(text.contains(credentials->account) && text.contains(credentials->locationCode),
            "a login code's field that is not in its text");
    }
    const QString account = CaptureInputFilter::filterAccountName(text);
    check(CaptureInputFilter::filterAccountName(account) == account, "the account filter keeps what it filters out");
    const QString location = CaptureInputFilter::filterLocationCode(text);
    check(
        CaptureInputFilter::filterLocationCode(location) == location, "the location filter keeps what it filters out");
    if (CaptureInputFilter::isValidLocationCode(text))
        check(CaptureInputFilter::filterLocationCode(text) == text, "a valid location code the filter changes");
    return 0;
}
