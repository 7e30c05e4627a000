#pragma once

#include <QObject>

/// The local photo library. Nothing is loaded or requested until a screen asks.
class LocalPhotosManager final : public QObject {
    Q_OBJECT
public:
    explicit LocalPhotosManager(QObject* parent = nullptr);
};
