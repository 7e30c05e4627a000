#pragma once

#include "templates/VraxBundler.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

/// The bundler page's state and run: the chosen templates (files, or the XML
/// files found in chosen folders), the destination, and a run that bundles
/// every template one after another off the GUI thread and hands all rows and
/// the summary back at once. The choosers themselves belong to the page.
/// GUI thread only.
class VraxBundlerSession final : public QObject {
    Q_OBJECT
public:
    /// A chooser's answer, as its modal response code.
    static constexpr int kAccepted = 1;
    static constexpr int kRejected = 0;

    explicit VraxBundlerSession(QObject* parent = nullptr);

    const QStringList& sourceURLs() const { return m_sources; }
    const std::optional<QString>& destinationURL() const { return m_destination; }
    const QList<VraxBundler::Result>& results() const { return m_results; }
    const QString& summary() const { return m_summary; }
    bool isProcessing() const { return m_processing; }
    bool canRun() const { return !m_sources.isEmpty() && m_destination && !m_processing; }

    /// The XML files anywhere below `folder`, hidden ones left out, in the
    /// Finder's order of their paths.
    static QStringList enumerateXML(const QString& folder);

    /// What a sources chooser gave: when accepted, the new selection (folders
    /// expanded, other files than XML and vanished items dropped, each file
    /// once) replaces the old one; otherwise nothing changes.
    void takeChosenSources(int response, const QStringList& chosen);
    /// What a destination chooser gave; an accepted answer sets the destination.
    void takeDestination(int response, const std::optional<QString>& folder);
    void clearSelection();

    /// Starts a run over the sources and destination as they are now; refused
    /// without sources or destination. `finished` follows when it ends.
    void runBundle();

    /// "Bundled N template(s): copied C of R referenced files — M missing, F failed. Output: <path>"
    static QString summaryText(int templates, int copied, int rows, int missing, int failed, const QString& outputRoot);

signals:
    void changed();
    void finished();

private:
    QStringList m_sources;
    std::optional<QString> m_destination;
    QList<VraxBundler::Result> m_results;
    QString m_summary;
    bool m_processing = false;
};
