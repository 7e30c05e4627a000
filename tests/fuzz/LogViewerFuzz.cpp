// libFuzzer target: the log viewer's reading of a log file
// (LogViewerModel::readFile, over a file in memory), which may hold
// anything: a file of another program, a cut-off write, a huge one of which
// only the end is read. Byte 0 sets how much of the end is read; the first
// line of the rest is the viewer's search text. The lines must be the file's
// text, whole, and every line the filter lists must pass it.
#include "FuzzSupport.h"
#include "presentation/LogViewerModel.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::MemoryFile file;
    if (size == 0)
        return 0;
    const qint64 tail = 1 + qint64(data[0]) * 4;
    const QByteArray bytes = fuzz::bytesOf(data + 1, size - 1);
    const auto read = LogViewerModel::readFile(file.hold(bytes), tail);
    check(read.truncatedFrom.has_value() == (bytes.size() > tail), "the cut is not said as it is");
    if (!read.lines)
        return 0;
    const QString text = read.lines->join(QLatin1Char('\n'));
    check(!text.contains(QChar::ReplacementCharacter) || QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter),
        "a line cut inside a character");
    if (!read.truncatedFrom)
        check(text == QString::fromUtf8(bytes).remove(QLatin1Char('\r')) || bytes.contains('\r'),
            "lines that are not the file's text");

    LogViewerModel model;
    model.setOverridePath(file.path());
    model.setSearchText(QString::fromUtf8(bytes.left(bytes.indexOf('\n'))));
    model.refreshNow();
    check(model.rawLines().size() == LogViewerModel::readFile(file.path()).lines.value_or(QStringList()).size(),
        "the model lists other lines than the file holds");
    for (int row = 0; row < model.filteredCount(); ++row) {
        const QString line = model.filteredLine(row);
        check(LogViewerModel::passes(line, true, true, true, model.searchText()), "a listed line the filter refuses");
        (void)LogViewerModel::kindOf(line);
        (void)model.data(model.index(row), Qt::DisplayRole);
        (void)model.data(model.index(row), LogViewerModel::LineKindRole);
    }
    (void)model.countText();
    return 0;
}
