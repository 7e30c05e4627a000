/*
 * Loads canvases or packages from a folder of XML files and holds them, with the selection and its
 * raw text, as the state of a browser page. reload() and select() start coroutines that do the
 * file work in jobs on m_jobs; the jobs call the stateless VraxBrowserLoading functions and touch
 * no member. After the wait a coroutine compares the generation number it was started with to the
 * current one and drops its result if a newer request has overtaken it. Otherwise it updates the
 * members and then emits the signals.
 */
#include "betatools/VraxFileBrowser.h"

#include "foundation/FileSystem.h"
#include "foundation/Paths.h"
#include "foundation/async/CoAwait.h"
#include "foundation/async/JobQueue.h"
#include "templates/VraxCanvasParser.h"
#include "templates/VraxPackageParser.h"
#include "templates/VraxTemplateFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace VraxBrowserLoading {

namespace {

// Items are appended in the order of `files`, so the name order made by xmlFiles() is also the
// order of the list. A file that does not parse adds nothing, so positions in `out` need not match
// positions in `files`.
template <class Parser, class Item>
void readAll(const QStringList& files, std::vector<Item>& out)
{
    for (const QString& file : files) {
        // A pipe or device named *.xml would never end; a folder would not read anyway.
        if (!QFileInfo(file).isFile())
            continue;
        Parser parser; // one reader per file: a reader holds one parse's state
        if (auto item = parser.parse(file))
            out.push_back(std::move(*item));
    }
}

} // namespace

QString vraxRoot()
{
    return VraxTemplateFolders::pickerRoot().value_or(Paths::vraxRoot());
}

QString folderOf(VraxBrowserKind kind)
{
    return vraxRoot() + (kind == VraxBrowserKind::canvas ? QStringLiteral("/Outputs") : QStringLiteral("/Packages"));
}

std::expected<QStringList, QString> xmlFiles(const QString& folder)
{
    auto names = FileSystem::entryNames(folder);
    if (!names)
        return std::unexpected(names.error().message());
    QStringList files;
    for (const QString& name : *names) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // Only the part after the last dot counts: "a.b.XML" gives "xml" and is kept, while a file
        // named just "xml" has no dot and is left out.
        if (dot >= 0 && name.mid(dot + 1).toLower() == QLatin1String("xml"))
            files << folder + QLatin1Char('/') + name;
    }
    VraxTemplateFolders::sortByName(files);
    return files;
}

Result load(VraxBrowserKind kind, const QString& folder)
{
    Result result;
    // Tested before listing, so that a missing folder gets a message with its path; other failures
    // carry the system's text from xmlFiles().
    if (!QFileInfo::exists(folder)) {
        const char* start = kind == VraxBrowserKind::canvas ? "Outputs folder does not exist at %1."
                                                            : "Packages folder does not exist at %1.";
        result.loadError = QCoreApplication::translate("VraxFileBrowser", start).arg(folder);
        return result;
    }
    const auto files = xmlFiles(folder);
    if (!files) {
        result.loadError = files.error();
        return result;
    }
    if (kind == VraxBrowserKind::canvas)
        readAll<VraxCanvasParser>(*files, result.canvases);
    else
        readAll<VraxPackageParser>(*files, result.packages);
    return result;
}

std::optional<QString> keptSelection(const std::optional<QString>& current, const QStringList& ids)
{
    // With ids a and c, a current b moves to a, and so does no selection at all; with no ids even
    // a set selection becomes none.
    if (current && ids.contains(*current))
        return current;
    if (ids.isEmpty())
        return std::nullopt;
    return ids.first();
}

QString readRawText(const std::optional<QString>& path)
{
    if (!path || !QFileInfo(*path).isFile())
        return {};
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before a failure, so without this test a half-read file
    // would pass for the whole text.
    if (file.error() != QFileDevice::NoError)
        return {};
    // The bytes are the entire file, so nothing can follow to complete a character. Stateless
    // makes a sequence cut off at the end an error instead of keeping it for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text;
}

} // namespace VraxBrowserLoading

struct VraxFileBrowser::Loaded {
    VraxBrowserLoading::Result result;
    std::optional<QString> selection; ///< chosen as if nothing changed while loading
    QString rawXML; ///< of `selection`
};

VraxFileBrowser::VraxFileBrowser(VraxBrowserKind kind, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_jobs(std::make_unique<BackgroundJobs>(1))
{
}

// Defined here because the header only declares BackgroundJobs, and unique_ptr needs the full type
// to delete it. Members go in reverse order, so m_scope is destroyed before m_jobs.
VraxFileBrowser::~VraxFileBrowser() = default;

int VraxFileBrowser::itemCount() const
{
    return int(m_kind == VraxBrowserKind::canvas ? m_canvases.size() : m_packages.size());
}

QString VraxFileBrowser::itemName(int index) const
{
    if (index < 0 || index >= itemCount())
        return {};
    return m_kind == VraxBrowserKind::canvas ? m_canvases[index].name : m_packages[index].name;
}

QString VraxFileBrowser::itemId(int index) const
{
    if (index < 0 || index >= itemCount())
        return {};
    return m_kind == VraxBrowserKind::canvas ? m_canvases[index].id : m_packages[index].id;
}

QStringList VraxFileBrowser::ids() const
{
    QStringList out;
    for (int i = 0; i < itemCount(); ++i)
        out << itemId(i);
    return out;
}

// The pointer leads into m_canvases and is good only until a reload replaces that vector; do not
// keep it across a return to the event loop.
const VraxCanvas* VraxFileBrowser::selectedCanvas() const
{
    if (!m_selectedURL)
        return nullptr;
    for (const VraxCanvas& canvas : m_canvases)
        if (canvas.id == *m_selectedURL)
            return &canvas;
    return nullptr;
}

const VraxPackage* VraxFileBrowser::selectedPackage() const
{
    if (!m_selectedURL)
        return nullptr;
    for (const VraxPackage& package : m_packages)
        if (package.id == *m_selectedURL)
            return &package;
    return nullptr;
}

void VraxFileBrowser::setShowRaw(bool show)
{
    m_showRaw = show;
}

void VraxFileBrowser::setCanvasExpanded(int index, bool expanded)
{
    // insert() and erase() report whether the set really changed, so opening an already open
    // canvas emits nothing.
    const bool changedSet = expanded ? m_expanded.insert(index).second : m_expanded.erase(index) > 0;
    if (changedSet)
        emit expansionChanged();
}

// Emits nothing itself: both callers send expansionChanged() once their other state is set.
// Without a selected package the set ends up empty.
void VraxFileBrowser::expandAllOfSelection()
{
    m_expanded.clear();
    if (const VraxPackage* package = selectedPackage())
        for (int i = 0; i < int(package->canvases.size()); ++i)
            m_expanded.insert(i);
}

void VraxFileBrowser::reload()
{
    m_loading = true;
    // The task gets the folder and selection as they are now; the selection is compared again
    // after the wait to see whether the operator chose meanwhile.
    m_scope.spawn(reloadTask(++m_loadGeneration, folder(), m_selectedURL));
}

// Parameters are taken by value because the coroutine outlives the call that started it, and
// references to the caller's temporaries would dangle.
Co::Task<> VraxFileBrowser::reloadTask(qint64 generation, QString folder, std::optional<QString> selected)
{
    // Captures copies and not `this`, since the job runs off the GUI thread while the members may
    // change.
    auto job = [kind = m_kind, folder, selected] {
        Loaded loaded{VraxBrowserLoading::load(kind, folder), std::nullopt, {}};
        QStringList ids;
        for (const VraxCanvas& c : loaded.result.canvases)
            ids << c.id;
        for (const VraxPackage& p : loaded.result.packages)
            ids << p.id;
        // Only one of the two vectors is filled for a given kind, so `ids` follows that list's
        // order and its first id is the first item shown.
        loaded.selection = VraxBrowserLoading::keptSelection(selected, ids);
        loaded.rawXML = VraxBrowserLoading::readRawText(loaded.selection);
        return loaded;
    };
    Loaded loaded = co_await Co::runOn(*m_jobs, this, job);
    if (generation != m_loadGeneration)
        co_return; // a newer reload was asked for since
    m_loading = false;
    m_loaded = true;
    m_loadError = loaded.result.loadError;
    // Replaced before the error is looked at: a failed load brings empty vectors, which is how a
    // missing folder empties the list.
    m_canvases = std::move(loaded.result.canvases);
    m_packages = std::move(loaded.result.packages);
    if (m_loadError) {
        // Selection, raw text and open canvases stay for when the folder is back.
        emit changed();
        co_return;
    }
    if (m_selectedURL == selected) {
        m_selectedURL = loaded.selection;
        m_rawXML = loaded.rawXML;
        ++m_rawGeneration; // a read still under way is older than this text
        // The overtaken read returns at its generation check without clearing this flag, so it has
        // to be cleared here or isBusy() would stay true.
        m_rawPending = false;
    } else {
        // The operator chose while the folder was read: keep that choice if it is still listed.
        const auto kept = VraxBrowserLoading::keptSelection(m_selectedURL, ids());
        // Say the load began with A and the operator chose B. If B is still listed, it differs
        // from the job's A and its text must be read. If B is gone and A is the first item, both
        // are A and the job's text can be used.
        const bool same = kept == loaded.selection;
        m_selectedURL = kept;
        if (same) {
            m_rawXML = loaded.rawXML;
            ++m_rawGeneration;
            m_rawPending = false;
        } else {
            readRawLater();
        }
    }
    // Open canvases are stored as positions, which may not fit the package as newly read, so a
    // reload opens them all again.
    if (m_kind == VraxBrowserKind::package && selectedPackage())
        expandAllOfSelection();
    emit changed();
    emit rawXMLChanged();
    emit expansionChanged();
}

void VraxFileBrowser::select(const std::optional<QString>& url)
{
    if (url == m_selectedURL)
        return;
    m_selectedURL = url;
    if (m_kind == VraxBrowserKind::package)
        expandAllOfSelection();
    readRawLater();
    emit changed();
    emit expansionChanged();
}

// Each call outdates the one before: if two quick choices start reads 5 and 6, read 5 finds 6 in
// m_rawGeneration and drops its text, whichever finishes first.
void VraxFileBrowser::readRawLater()
{
    m_rawPending = true;
    m_scope.spawn(rawTask(++m_rawGeneration, m_selectedURL));
}

Co::Task<> VraxFileBrowser::rawTask(qint64 generation, std::optional<QString> url)
{
    auto job = [url] { return VraxBrowserLoading::readRawText(url); };
    QString text = co_await Co::runOn(*m_jobs, this, job);
    if (generation != m_rawGeneration)
        co_return;
    m_rawPending = false;
    m_rawXML = std::move(text);
    emit rawXMLChanged();
}
