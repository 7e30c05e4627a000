#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

/// What covers the capture screen while End Session hands the photos to the
/// upload destinations: the screen faded under a card with the progress
/// ("Handing off photo 12 of 330") and a bar. It takes the clicks meant for
/// the screen below, so nothing is shot, kept or ended meanwhile; the rest
/// of the window answers as usual. It follows its parent's size.
class HandOffLayer final : public QWidget {
    Q_OBJECT
public:
    explicit HandOffLayer(QWidget* parent);

    /// `photo` is the one under way, from 1; shown while `total` is more than 0.
    void setProgress(const QString& text, int photo, int total);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_card;
    QLabel* m_label;
    QProgressBar* m_bar;
    bool m_shown = false;
    /// The screen's controls this layer turned off, turned on again when it goes.
    QList<QPointer<QWidget>> m_disabled;
};
