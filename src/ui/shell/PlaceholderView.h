#pragma once

#include <QWidget>

/// Stands where a screen of the program will be, saying which one.
class PlaceholderView final : public QWidget {
    Q_OBJECT
public:
    PlaceholderView(const QString& title, const QString& description, QWidget* parent = nullptr);
};
