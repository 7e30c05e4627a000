#pragma once

#include "service/TemplateSet.h"

#include <QFrame>

#include <functional>

class QToolButton;
class TemplateSetListView;

/// "Change Template": a 320 by 300 popup listing the stored template sets,
/// the one in use (by cache sub-folder) marked. Every click on a set goes to
/// `onSelect` and the popup stays open; the caller moves the mark with
/// setSelectedSubfolder(). The close button, Escape or a click outside
/// closes it. The list is read again each time it opens.
class TemplatePickerSheet final : public QFrame {
    Q_OBJECT
public:
    static constexpr QSize kSize{320, 300};

    TemplatePickerSheet(
        QString selectedSubfolder, std::function<void(const TemplateSet&)> onSelect, QWidget* parent = nullptr);

    void setSelectedSubfolder(const QString& subfolder);

signals:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TemplateSetListView* m_sets;
    QToolButton* m_close;
};
