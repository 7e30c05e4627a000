/*
 * Loads a log file into lines and exposes those that pass the level switches and the search text
 * as list rows. A refresh picks the path, reads and decodes on a worker thread, and hands the
 * result to apply through the future watcher. The rows are indices into the raw lines, so a filter
 * change rebuilds the index list without reading the file again. Both the background and the
 * synchronous route end in apply.
 */
#include "presentation/LogViewerModel.h"

#include "foundation/Log.h"
#include "foundation/RotatingFileLogSink.h"

#include <QFile>
#include <QStringDecoder>
#include <QtConcurrent>

namespace {

// The spaces are part of the marker: "[E]" at the very start of a line, with no space before it,
// does not count.
const QString kErrorMarker = QStringLiteral(" [E] ");
const QString kInfoMarker = QStringLiteral(" [I] ");
const QString kDebugMarker = QStringLiteral(" [D] ");

bool isBlank(const QString& line)
{
    for (QChar c : line) {
        // Horizontal blanks only: spaces, tabs and the other space separators.
        if (c != QLatin1Char('\t') && c.category() != QChar::Separator_Space)
            return false;
    }
    return true;
}

} // namespace

LogViewerModel::LogViewerModel(QObject* parent)
    : QAbstractListModel(parent)
{
    connect(&m_watcher, &QFutureWatcher<ReadResult>::finished, this, [this] {
        apply(m_watcher.result());
        // The flag is cleared before refresh, which chooses the path afresh, so an override set
        // during the read takes effect now.
        if (m_reloadPending) {
            m_reloadPending = false;
            refresh();
        }
    });
}

QStringList LogViewerModel::splitLines(const QString& text)
{
    // A file written elsewhere may end its lines with CR LF: those are lines too.
    QStringList lines = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

LogViewerModel::LineKind LogViewerModel::kindOf(const QString& line)
{
    // The order decides when a line holds several markers: error wins over debug, and debug over
    // info.
    if (line.contains(kErrorMarker))
        return LineKind::error;
    if (line.contains(kDebugMarker))
        return LineKind::debug;
    if (line.contains(kInfoMarker))
        return LineKind::info;
    return LineKind::plain;
}

bool LogViewerModel::passes(const QString& line, bool showError, bool showInfo, bool showDebug, const QString& search)
{
    if (isBlank(line))
        return false;
    const bool e = line.contains(kErrorMarker);
    const bool i = line.contains(kInfoMarker);
    const bool d = line.contains(kDebugMarker);
    // A line without a marker, such as the continuation of a multi-line message, follows the info
    // switch. A line with both the error and the info marker is listed when either switch is on.
    const bool infoLike = i || (!e && !d);
    if (!((e && showError) || (infoLike && showInfo) || (d && showDebug)))
        return false;
    return search.isEmpty() || line.contains(search, Qt::CaseInsensitive);
}

LogViewerModel::ReadResult LogViewerModel::readFile(const QString& path, qint64 maxBytes)
{
    ReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const qint64 size = file.size();
    QByteArray bytes;
    if (size > maxBytes) {
        file.seek(size - maxBytes);
        bytes = file.read(maxBytes);
        // Start at the first whole line, and never inside a UTF-8 sequence.
        const qsizetype firstBreak = bytes.indexOf('\n');
        // The byte for a line feed never occurs inside a multi-byte UTF-8 sequence, so cutting
        // after it leaves valid text. With no break in the part read, nothing remains and the
        // result is one empty line.
        bytes.remove(0, firstBreak < 0 ? bytes.size() : firstBreak + 1);
        result.truncatedFrom = size;
    } else {
        bytes = file.readAll();
    }
    // Returning before lines is set marks the read as failed; apply then ignores truncatedFrom as
    // well.
    if (file.error() != QFileDevice::NoError)
        return result;
    // Stateless makes a sequence left incomplete at the end of the data count as an error instead
    // of being held back for a next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return result;
    result.lines = splitLines(text);
    return result;
}

QString LogViewerModel::chosenPath() const
{
    if (!m_overridePath.isEmpty())
        return m_overridePath;
    if (const auto sink = Log::fileSink()) {
        const QStringList files = sink->allLogFiles();
        if (!files.isEmpty())
            return files.first();
    }
    return {};
}

void LogViewerModel::refresh()
{
    // One read runs at a time. However many calls arrive during it, they collapse into a single
    // further read once it finishes.
    if (m_watcher.isRunning()) {
        m_reloadPending = true;
        return;
    }
    const QString path = chosenPath();
    if (path.isEmpty()) {
        // An empty list, unlike a missing one, counts as a successful read, so having no file
        // clears the view.
        apply(ReadResult{QStringList{}, std::nullopt});
        return;
    }
    m_watcher.setFuture(QtConcurrent::run([path] { return readFile(path); }));
}

void LogViewerModel::refreshNow()
{
    const QString path = chosenPath();
    apply(path.isEmpty() ? ReadResult{QStringList{}, std::nullopt} : readFile(path));
}

void LogViewerModel::apply(const ReadResult& result)
{
    // After a failed read the old lines and their truncation size stay together, yet loaded is
    // still emitted so that listeners learn the attempt is over.
    if (result.lines) {
        m_rawLines = *result.lines;
        m_truncatedFrom = result.truncatedFrom;
        refilter();
    }
    emit loaded();
}

void LogViewerModel::refilter()
{
    beginResetModel();
    m_filtered.clear();
    // Stores positions in ascending order, which keeps the file's line order. They hold only for
    // the current m_rawLines, so replacing those lines requires another pass here.
    for (int i = 0; i < m_rawLines.size(); ++i) {
        if (passes(m_rawLines[i], m_showError, m_showInfo, m_showDebug, m_searchText))
            m_filtered.push_back(i);
    }
    endResetModel();
    emit filterChanged();
}

void LogViewerModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    refilter();
}

void LogViewerModel::setShowError(bool on)
{
    m_showError = on;
    refilter();
}

void LogViewerModel::setShowInfo(bool on)
{
    m_showInfo = on;
    refilter();
}

void LogViewerModel::setShowDebug(bool on)
{
    m_showDebug = on;
    refilter();
}

QString LogViewerModel::countText() const
{
    return QStringLiteral("%1 of %2").arg(m_filtered.size()).arg(m_rawLines.size());
}

int LogViewerModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_filtered.size());
}

QVariant LogViewerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_filtered.size())
        return {};
    const QString& line = m_rawLines.at(m_filtered.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return line;
    case LineKindRole: return static_cast<int>(kindOf(line));
    default: return {};
    }
}
