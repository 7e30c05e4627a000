#include "media/LocalPhotosManager.h"

LocalPhotosManager::LocalPhotosManager(QObject* parent)
    : QObject(parent)
{
}
