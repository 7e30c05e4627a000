#pragma once

#include "templates/VraxEditedCopy.h"

#include <QWidget>

class QLabel;
class QPushButton;

/// The strip under a layer-editor page's header that tells how the last
/// write went: "Saved" and the written file's name (never its folder, cut in
/// the middle when long), or "Save failed" and the message (two lines at
/// most). Dismiss asks the page to drop the status.
class VraxSaveStatusBanner final : public QWidget {
    Q_OBJECT
public:
    explicit VraxSaveStatusBanner(QWidget* parent = nullptr);

    void setStatus(const SaveStatus& status);

    /// The detail as shown, after shortening.
    QString shownDetail() const;

signals:
    void dismissed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutDetail();

    SaveStatus m_status = SaveStatus::failed({});
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_detail;
    QPushButton* m_dismiss;
};
