#pragma once

#include "templates/VraxLayerRecords.h"
#include "templates/VraxTemplateSerializer.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class VraxTextStyleFields;

/// The property editor of one stamp: its source key, date format (for a
/// date key), prefix and the two file-name flags, then under "Style" the
/// style fields. Every change commits at once a record with only the changed
/// field present; the drafts are seeded once from the layer and kept when it
/// is handed in again.
class StampEditFields final : public QWidget {
    Q_OBJECT
public:
    using Commit = std::function<void(const VraxTemplateSerializer::StampEdits&)>;

    StampEditFields(const VraxStampLayer& layer, Commit onCommit, QWidget* parent = nullptr);

    /// The layer as reloaded, with the commit action of the latest build.
    void refresh(const VraxStampLayer& layer, Commit onCommit);

private:
    void commit(const VraxTemplateSerializer::StampEdits& edits) const;
    void showKey();
    void showFormat();

    Commit m_onCommit;
    QString m_keyDraft;
    QString m_formatDraft;
    QString m_prefixDraft;
    bool m_hideExtensionDraft;
    bool m_hideImageNumberDraft;

    QComboBox* m_keyPicker;
    QWidget* m_dateSection;
    QComboBox* m_formatPicker;
    QLineEdit* m_prefix;
    QCheckBox* m_hideExtension;
    QCheckBox* m_hideImageNumber;
    VraxTextStyleFields* m_style;
};
