#pragma once

#include "templates/VraxLayerRecords.h"
#include "templates/VraxTemplateSerializer.h"

#include <QWidget>

#include <functional>

class QPlainTextEdit;
class VraxTextStyleFields;

/// The property editor of one text box: its text, then the style fields.
/// Every change commits at once a record with only the changed field present;
/// the drafts are seeded once from the layer and kept when it is handed in again.
class TextboxEditFields final : public QWidget {
    Q_OBJECT
public:
    using Commit = std::function<void(const VraxTemplateSerializer::TextboxEdits&)>;

    TextboxEditFields(const VraxTextboxLayer& layer, Commit onCommit, QWidget* parent = nullptr);

    /// The layer as reloaded, with the commit action of the latest build.
    void refresh(const VraxTextboxLayer& layer, Commit onCommit);

    QPlainTextEdit* textField() const { return m_text; }

private:
    void fitTextHeight();

    Commit m_onCommit;
    QString m_stringDraft;
    QPlainTextEdit* m_text;
    VraxTextStyleFields* m_style;
};
