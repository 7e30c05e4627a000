#pragma once

#include <QObject>

/// The media of attached phones and tablets. Lists start empty and the device
/// browser starts only when a screen asks for it.
class ICCCameraManager final : public QObject {
    Q_OBJECT
public:
    explicit ICCCameraManager(QObject* parent = nullptr);
};
