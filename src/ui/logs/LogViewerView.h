#pragma once

#include "foundation/LogLevel.h"
#include "presentation/LogViewerModel.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

/// Shows one log file (the current log by default), filtered by level and
/// text, following its end. Read only.
class LogViewerView final : public QWidget {
    Q_OBJECT
public:
    /// `overridePath` empty: the current file of the log's file sink.
    explicit LogViewerView(const QString& overridePath = {}, QWidget* parent = nullptr);

    QToolButton* chip(LogLevel level) const;
    bool showsEmptyState() const;

    /// The files the reveal and copy items offer: every file of the log's file sink.
    static QStringList sharedFiles();

    /// The colour of a row of this kind on the text background of the current theme.
    static QColor rowColor(LogViewerModel::LineKind kind);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QToolButton* makeChip(const QString& title);
    void updateState();
    void applyColors();

    LogViewerModel* m_model;
    QWidget* m_surface;
    QLineEdit* m_filter;
    QToolButton* m_chips[3]{};
    QLabel* m_count;
    QLabel* m_truncated;
    QStackedWidget* m_stack;
    QListView* m_list;
    QToolButton* m_reveal;
    QToolButton* m_copyPaths;
    QToolButton* m_reload;
    int m_lastCount = -1;
};
