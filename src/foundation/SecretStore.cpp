/*
 * Supplies the fixed sentence for when no secret store answers.
 */
#include "foundation/SecretStore.h"

QString SecretStore::unavailableText()
{
    return QStringLiteral("No secret store is available (is a Secret Service such as GNOME Keyring running?)");
}
