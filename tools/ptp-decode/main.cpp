// ptp-decode KIND < hex
//
// Decodes one PTP data phase (or, for `response`, one whole container) from
// hexadecimal pairs on standard input with the PTP library's own decoders and
// prints one key=value line per item. How traces from real bodies are checked.
#include "PTPTraceReport.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

void printLine(FILE* stream, const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || !PTPTraceReport::kinds().contains(args.at(1))) {
        printLine(
            stderr, QStringLiteral("usage: ptp-decode %1 < hex").arg(PTPTraceReport::kinds().join(QLatin1Char('|'))));
        return 2;
    }
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) {
        printLine(stderr, QStringLiteral("ptp-decode: cannot read standard input"));
        return 1;
    }
    const auto bytes = PTPTraceReport::parseHex(input.readAll());
    if (!bytes) {
        printLine(stderr, QStringLiteral("ptp-decode: ") + bytes.error());
        return 1;
    }
    const auto report = PTPTraceReport::describe(args.at(1), *bytes);
    for (const QString& line : report.lines)
        printLine(stdout, line);
    std::fflush(stdout);
    if (!report.error.isEmpty()) {
        printLine(stderr, QStringLiteral("ptp-decode: ") + report.error);
        return 1;
    }
    return 0;
}
