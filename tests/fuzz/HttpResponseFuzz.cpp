// libFuzzer target: the HTTP answer reader (HttpResponseParser) over
// arbitrary bytes, fed whole and fed split into pieces: an answer read in
// pieces must read exactly as the same bytes in one piece. The first byte
// picks the piece size and whether the limits are the small ones.
#include "upload/HttpResponseParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Outcome {
    HttpResponseParser::State state;
    int status;
    QByteArray reason;
    HttpResponseParser::Headers headers;
    QByteArray body;
    qint64 bodyBytes;
    bool operator==(const Outcome&) const = default;
};

Outcome read(QByteArrayView bytes, qsizetype piece, HttpResponseParser::Limits limits)
{
    HttpResponseParser parser(limits);
    for (qsizetype at = 0; at < bytes.size() && parser.state() == HttpResponseParser::State::reading; at += piece)
        parser.feed(bytes.sliced(at, std::min(piece, bytes.size() - at)));
    if (parser.state() == HttpResponseParser::State::reading)
        parser.close();
    if (parser.state() == HttpResponseParser::State::reading) {
        std::fprintf(stderr, "still reading after the close\n");
        std::abort();
    }
    if (parser.body().size() > limits.keptBodyBytes || parser.bodyBytes() < parser.body().size()) {
        std::fprintf(stderr, "kept more body than the limit or than was read\n");
        std::abort();
    }
    (void)parser.header("Content-Length");
    return {parser.state(), parser.status(), parser.reason(), parser.headers(), parser.body(), parser.bodyBytes()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t control = data[0];
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    HttpResponseParser::Limits limits;
    if (control & 0x80)
        limits = {.lineBytes = 40, .headerCount = 3, .keptBodyBytes = 16};
    const qsizetype piece = (control & 0x7F) + 1;
    const Outcome whole = read(bytes, std::max<qsizetype>(bytes.size(), 1), limits);
    if (read(bytes, piece, limits) != whole || read(bytes, 1, limits) != whole) {
        std::fprintf(stderr, "the answer read in pieces differs from the answer read whole\n");
        std::abort();
    }
    return 0;
}
