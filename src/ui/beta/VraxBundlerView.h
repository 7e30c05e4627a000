#pragma once

#include "templates/VraxBundlerSession.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ui {
class SpinnerWidget;
}

/// The Beta tab's page that bundles chosen templates with every file they
/// name into a destination folder, showing one row per file and a summary.
/// The choosers are modal file dialogs; the run goes off the GUI thread.
class VraxBundlerView final : public QWidget {
    Q_OBJECT
public:
    /// A chooser's answer: its response code and the chosen paths.
    struct Choice {
        int response = VraxBundlerSession::kRejected;
        QStringList paths;
    };
    enum class Chooser { templateFiles, templateFolder, destination };
    using ChooserFunction = std::function<Choice(QWidget* parent, Chooser chooser)>;

    explicit VraxBundlerView(QWidget* parent = nullptr);

    /// Replaces the file dialogs (tests answer for the operator).
    void setChooser(ChooserFunction chooser) { m_chooser = std::move(chooser); }

    /// The result rows shown, top to bottom.
    QList<QWidget*> resultRows() const;

    void pickSources(Chooser chooser);
    void pickDestination();

private:
    void update();

    VraxBundlerSession m_session;
    ChooserFunction m_chooser;
    QPushButton* m_pickFiles;
    QPushButton* m_pickFolder;
    QLabel* m_sources;
    QPushButton* m_clear;
    QPushButton* m_pickDestination;
    QLabel* m_destination;
    QPushButton* m_run;
    ui::SpinnerWidget* m_spinner;
    QWidget* m_summaryGroup;
    QLabel* m_summary;
    QWidget* m_filesGroup;
    QVBoxLayout* m_files;
    QList<QUuid> m_shownRows;
};
