#pragma once

// For test programs that link the service stand-in (quorvex_service_stub).
#include "ServiceStub.h"
#include "foundation/DefaultsStore.h"
#include "foundation/ServiceEndpoint.h"
#include "service/ImageResourceCache.h"

#include <QNetworkProxy>

namespace testsupport {

/// Points the program's service at `stub` through `defaults`, with no proxy
/// and an empty image cache, and gives the stub the demo account. False when
/// the stub does not listen.
inline bool useServiceStub(ServiceStub& stub, DefaultsStore& defaults)
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    qunsetenv(ServiceEndpoint::kEnvironmentVariable);
    ImageResourceCache::clearAll();
    if (!stub.isListening())
        return false;
    defaults.setValue(ServiceEndpoint::kDefaultsKey, stub.baseUrl());
    stub.setAccount(ServiceStub::demoAccount());
    return true;
}

} // namespace testsupport
