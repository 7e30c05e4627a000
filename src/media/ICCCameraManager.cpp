/*
 * Constructs a plain QObject under the given parent, nothing more.
 */
#include "media/ICCCameraManager.h"

ICCCameraManager::ICCCameraManager(QObject* parent)
    : QObject(parent)
{
}
