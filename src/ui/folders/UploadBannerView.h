#pragma once

#include "presentation/UploadBannerModel.h"

#include <QPointer>
#include <QWidget>

class UploadBannerSource;

/// The strip that tells how one upload queue stands: symbol, headline,
/// subtitle, counter pills and, while uploading, a progress bar. With
/// nothing to tell it takes no room at all; while it tells something it
/// keeps the bar's room, uploading or not. Each time it comes on screen the
/// queue re-reads its folders; a double click opens the queue's section of
/// the Folders tab.
class UploadBannerView final : public QWidget {
    Q_OBJECT
public:
    UploadBannerView(UploadBannerSource& source, const UploadBannerProfile& profile, QWidget* parent = nullptr);

    static UploadBannerSnapshot snapshotOf(const UploadBannerSource& source);

    /// The program starts the queue shortly (its start-up delay): shown as running meanwhile.
    void setStartsSoon(bool soon);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void sourceChanged();

    QPointer<UploadBannerSource> m_source;
    UploadBannerProfile m_profile;
    UploadBannerDisplay m_display;
    bool m_reserved = false;
    bool m_startsSoon = false;
    int m_spinnerPhase = 0;
};
