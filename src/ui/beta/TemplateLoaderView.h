#pragma once

#include <QWidget>

class TemplateSetListView;

/// "Templates": the template sets the last login stored, each with its
/// preview, title and priority, read again each time the page shows. Only
/// shows; its rows do nothing.
class TemplateLoaderView final : public QWidget {
    Q_OBJECT
public:
    explicit TemplateLoaderView(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TemplateSetListView* m_sets;
};
