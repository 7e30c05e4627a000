#pragma once

#include "templates/VraxLayerEditPage.h"

#include <QWidget>

class DefaultsStore;
class VraxEditorPageShell;
class VraxLayerEditor;

/// The Beta tab's "Template Layer Editor": any VRAX template picked from the
/// template tree, shown in the full layer editor with its inspector; a save
/// writes the moved and resized frames into the template's edited copy and
/// shows that copy as written.
class VraxLayerEditorBetaWrapper final : public QWidget {
    Q_OBJECT
public:
    explicit VraxLayerEditorBetaWrapper(QWidget* parent = nullptr);
    VraxLayerEditorBetaWrapper(DefaultsStore& store, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showTemplate();

    VraxLayerEditPage& m_page; ///< a child, "editPage"
    VraxEditorPageShell* m_shell;
    VraxLayerEditor* m_editor = nullptr;
};

/// Asks whether a first write may replace the edited copy an earlier session
/// left beside the template; shared by both layer-editor pages.
bool confirmReplaceEditedCopy(QWidget* parent, const QString& destination);
