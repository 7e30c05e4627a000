#pragma once

#include <QWidget>

class QLabel;
class ThemedButton;

/// The capture workflow's start step: a greeting and "Start".
class StartScreen final : public QWidget {
    Q_OBJECT
public:
    explicit StartScreen(QWidget* parent = nullptr);

signals:
    void startRequested();

private:
    QLabel* m_symbol;
    ThemedButton* m_start;
};
