#pragma once

#include "foundation/RawTextEnum.h"

#include <QString>

#include <array>

/// Where photos come from, stored by raw text under `SettingsKeys::cameraSource`.
/// `tethered` names the tethering of an older release: still read (it behaves
/// like the built-in camera), rewritten to `ptpCamera` at start-up, never offered.
enum class CameraSource { builtin, tethered, ptpCamera };

template <>
struct RawTextCases<CameraSource> {
    static constexpr std::array<RawTextCase<CameraSource>, 3> cases{{
        {CameraSource::builtin, "builtin", "Built-in Camera"},
        {CameraSource::tethered, "tethered", "Tethered Camera (USB)"},
        {CameraSource::ptpCamera, "ptpCamera", "PTP Camera (USB)"},
    }};
};

namespace CameraSources {

// toRaw() gives the raw text (also the name log lines print), displayName()
// the label, fromRaw() exactly one of the three raw texts.

/// A stored text as the workflow reads it: an unknown one is the built-in camera.
CameraSource fromStored(const QString& text);
bool isAvailableOnThisPlatform(CameraSource source);
/// What the settings screen offers: built-in, then PTP.
inline constexpr std::array<CameraSource, 2> availableCases{CameraSource::builtin, CameraSource::ptpCamera};

} // namespace CameraSources
