#pragma once

#include "service/TemplateSet.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>

#include <functional>
#include <optional>

class PhotoGrid;
class PhotoGridModel;
class QPushButton;

/// "Choose Template": the account's template sets in the shared photo grid,
/// each with its picture (read off the GUI thread by the job its presenter
/// gives) and its title; the chosen one is ringed. A click reports the choice
/// at once; "Continue" (enabled while the presenter holds a choice) reports
/// and then closes the sheet; "Cancel" only closes it. The keyboard starts on
/// the sets; Return there chooses the set it is on and continues.
class CaptureTemplatePickerSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr double kTemplateMinWidth = 100;
    static constexpr double kTemplateMaxWidth = 180;
    static constexpr double kTemplateSpacing = 12;
    static constexpr double kTemplateAspect = 4.0 / 3.0;

    /// Reads the picture of a set, none when it has none; run on the pool.
    using ReadPreview = std::function<std::optional<QImage>(const TemplateSet&)>;

    CaptureTemplatePickerSheet(QList<TemplateSet> sets, std::optional<TemplateSet> selected, ReadPreview readPreview,
        QWidget* parent = nullptr);

    /// The presenter's choice, as it stands now.
    void setSelected(const std::optional<TemplateSet>& selected);
    /// The keyboard starts on `set` (the one chosen for the last shot), which is not chosen by that.
    void startKeyboardAt(const TemplateSet& set);
    /// The set ringed now, or none (a choice not among the sets rings none).
    std::optional<int> ringedRow() const;

    /// Whether the background of `row` has been read (found or not).
    bool backgroundLoaded(int row) const;

signals:
    void templateSetChosen(const TemplateSet& set);
    void continued();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void requestBackground(const QString& id);

    QList<TemplateSet> m_sets;
    ReadPreview m_readPreview;
    std::optional<TemplateSet> m_selected;
    QHash<QString, std::optional<QImage>> m_backgrounds;
    QSet<QString> m_loading;
    PhotoGridModel* m_model;
    PhotoGrid* m_grid;
    QPushButton* m_continue;
    QPushButton* m_cancel;
};
