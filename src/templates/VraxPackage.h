#pragma once

#include "templates/VraxCanvas.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

/// One price tier of a package.
struct VraxPackagePrice {
    std::int64_t startQuantity; ///< 1 when the file gives none
    QString amount; ///< as written, not interpreted

    friend bool operator==(const VraxPackagePrice&, const VraxPackagePrice&) = default;
};

/// One VRAX package: a priced product and the canvases it prints.
struct VraxPackage {
    QString id; ///< the file read
    QString name;
    std::optional<QString> plucode;
    std::vector<VraxPackagePrice> prices; ///< in file order, never sorted
    std::optional<QString> flatPrice;
    VraxExtras extras;
    std::vector<VraxCanvas> canvases; ///< one per output section; each has the package's `id`
};
