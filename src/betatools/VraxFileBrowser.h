#pragma once

#include "foundation/async/CoTask.h"
#include "templates/VraxCanvas.h"
#include "templates/VraxPackage.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class BackgroundJobs;

/// What a VRAX file browser lists: the canvas files of "Outputs" or the
/// package files of "Packages".
enum class VraxBrowserKind : std::uint8_t { canvas, package };

/// Reading a browser's folder, without state; safe on any thread.
namespace VraxBrowserLoading {

/// What one reload found.
struct Result {
    std::optional<QString> loadError; ///< the folder is missing or cannot be listed
    std::vector<VraxCanvas> canvases;
    std::vector<VraxPackage> packages;
};

/// The VRAX root the browsers read below: the shared root if anything is
/// there, else the program's sample "VRAX", else the shared root's path.
QString vraxRoot();
/// vraxRoot() and "/Outputs" or "/Packages".
QString folderOf(VraxBrowserKind kind);

/// The immediate entries of `folder` named *.xml in any letter case (hidden
/// ones left out), sorted by name in the Finder's order; the system's
/// description when the folder cannot be listed.
std::expected<QStringList, QString> xmlFiles(const QString& folder);

/// Lists `folder` and reads each XML file with a reader of its own; files
/// that do not read, and entries that are no regular file, are left out
/// without a word.
Result load(VraxBrowserKind kind, const QString& folder);

/// The selection after a reload: `current` when it is among `ids`, else the
/// first id, else none.
std::optional<QString> keptSelection(const std::optional<QString>& current, const QStringList& ids);

/// The whole file as UTF-8 text; empty without a path, when it is no regular
/// file, cannot be read or is not valid UTF-8.
QString readRawText(const std::optional<QString>& path);

} // namespace VraxBrowserLoading

/// The state of a canvas or package browser page: the items read from its
/// folder, the chosen file, the last load error, the chosen file's raw text
/// and what the page has open. Folders and files are read off the GUI thread;
/// only the newest reload and the newest raw-text read are taken. Nothing is
/// kept beyond the object. GUI thread only.
class VraxFileBrowser final : public QObject {
    Q_OBJECT
public:
    explicit VraxFileBrowser(VraxBrowserKind kind, QObject* parent = nullptr);
    ~VraxFileBrowser() override;

    VraxBrowserKind kind() const { return m_kind; }
    /// The folder this browser reads, read anew each time.
    QString folder() const { return VraxBrowserLoading::folderOf(m_kind); }

    const std::vector<VraxCanvas>& canvases() const { return m_canvases; }
    const std::vector<VraxPackage>& packages() const { return m_packages; }
    int itemCount() const;
    QString itemName(int index) const;
    QString itemId(int index) const;

    const std::optional<QString>& selectedURL() const { return m_selectedURL; }
    /// The first loaded item whose id is the selection; null when none is.
    const VraxCanvas* selectedCanvas() const;
    const VraxPackage* selectedPackage() const;

    const std::optional<QString>& loadError() const { return m_loadError; }
    const QString& rawXML() const { return m_rawXML; }

    /// Whether the raw text is open: the page's to keep, across reloads and choices.
    bool showRaw() const { return m_showRaw; }
    void setShowRaw(bool show);

    /// Positions of the selected package's canvases whose disclosure is open.
    const std::set<int>& expandedCanvasIndices() const { return m_expanded; }
    void setCanvasExpanded(int index, bool expanded);

    /// A reload has finished since the object was made.
    bool hasLoaded() const { return m_loaded; }
    /// A reload or a raw-text read is under way.
    bool isBusy() const { return m_loading || m_rawPending; }

    /// Lists and reads the folder again; the selection stays when its file is
    /// still listed, else moves to the first item. A missing or unlistable
    /// folder empties the list and leaves selection and raw text as they were.
    void reload();
    /// Chooses an item (or none); its raw text is read again and, for
    /// packages, every embedded canvas opened. Choosing the chosen does nothing.
    void select(const std::optional<QString>& url);

signals:
    /// List, selection or load error changed.
    void changed();
    void rawXMLChanged();
    void expansionChanged();

private:
    struct Loaded;
    Co::Task<> reloadTask(qint64 generation, QString folder, std::optional<QString> selected);
    Co::Task<> rawTask(qint64 generation, std::optional<QString> url);
    void readRawLater();
    void expandAllOfSelection();
    QStringList ids() const;

    VraxBrowserKind m_kind;
    std::vector<VraxCanvas> m_canvases;
    std::vector<VraxPackage> m_packages;
    std::optional<QString> m_selectedURL;
    std::set<int> m_expanded;
    std::optional<QString> m_loadError;
    QString m_rawXML;
    bool m_showRaw = false;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_rawPending = false;
    qint64 m_loadGeneration = 0;
    qint64 m_rawGeneration = 0;
    std::unique_ptr<BackgroundJobs> m_jobs;
    Co::Scope m_scope;
};
