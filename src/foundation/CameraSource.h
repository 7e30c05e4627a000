#pragma once

#include "foundation/RawTextEnum.h"

/// Where photos come from, stored by raw text under "prefCameraSource".
/// `tethered` names the tethering of an older release; start-up rewrites it
/// to `ptpCamera`, and no screen offers it.
enum class CameraSource { builtin, tethered, ptpCamera };

template <>
struct RawTextCases<CameraSource> {
    static constexpr std::array<RawTextCase<CameraSource>, 3> cases{{
        {CameraSource::builtin, "builtin", "Built-in Camera"},
        {CameraSource::tethered, "tethered", "Tethered Camera (USB)"},
        {CameraSource::ptpCamera, "ptpCamera", "PTP Camera (USB)"},
    }};
};

/// The sources this system can use, in declaration order.
inline constexpr std::array<CameraSource, 2> kAvailableCameraSources{CameraSource::builtin, CameraSource::ptpCamera};
