#pragma once

#include "netservices/bonjour/BonjourMultiBrowserController.h"

#include <QFrame>
#include <QWidget>

class QLabel;

/// The coloured dot of a liveness: a 12 × 12 filled circle with a faint
/// outline, in the colours of the theme shown.
class LivenessDot final : public QWidget {
    Q_OBJECT
public:
    explicit LivenessDot(BonjourMultiBrowserController::Entry::Liveness liveness, QWidget* parent = nullptr);
    QColor color() const { return colorFor(m_liveness); }
    QSize sizeHint() const override { return {12, 12}; }

    /// Grey, yellow, green or red by liveness.
    static QColor colorFor(BonjourMultiBrowserController::Entry::Liveness liveness);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BonjourMultiBrowserController::Entry::Liveness m_liveness;
};

/// The card of one discovered service: its dot, name and type, then the
/// host, addresses, port and TXT entries. Everything from the network is
/// shown as plain text.
class BonjourEntryRow final : public QFrame {
    Q_OBJECT
public:
    explicit BonjourEntryRow(BonjourMultiBrowserController::Entry entry, QWidget* parent = nullptr);

    const BonjourMultiBrowserController::Entry& entry() const { return m_entry; }
    QString livenessHelp() const;
    /// The detail lines as "Label: value", in order.
    QStringList detailLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void row(const QString& label, const QString& value);

    BonjourMultiBrowserController::Entry m_entry;
    LivenessDot* m_dot;
    QList<std::pair<QLabel*, QLabel*>> m_rows;
};
