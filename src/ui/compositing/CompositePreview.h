#pragma once

#include "ui/common/BusySpinner.h"

#include <QImage>
#include <QString>
#include <QWidget>

/// The compositing screen's preview on black: the progress display while
/// the pipeline runs, else the composite fitted with a margin, else the
/// failure display, else nothing. Transparent parts of the composite show
/// the black.
class CompositePreview final : public QWidget {
    Q_OBJECT

public:
    enum class Display { nothing, progress, composite, failure };

    explicit CompositePreview(QWidget* parent = nullptr);

    /// The first that holds wins: processing, a composite, a failure text.
    void show(bool processing, const QString& statusText, const QImage& composite, const QString& failure);
    /// Where the composite is drawn (empty unless it is shown).
    QRectF compositeRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Display m_display = Display::nothing;
    QString m_text;
    QImage m_composite;
    ui::BusySpinner m_spinner;
};
