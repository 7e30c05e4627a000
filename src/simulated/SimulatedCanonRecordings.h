#pragma once

#include <QByteArray>

/// What a real EOS 60D answered, for the simulated body to answer the same.
/// Payloads only (the 12-byte container header removed).
namespace SimulatedCanonRecordings {

/// GetDeviceInfo: "Canon EOS 60D", 87 operations, vendor extension 6.
QByteArray deviceInfo();
/// GetStorageInfo of its SD card.
QByteArray storageInfo();
/// The first GetEvent after remote and event mode were set: every property
/// value and allowed-value list, ending with the 8-byte terminating record.
QByteArray initialEvents();

} // namespace SimulatedCanonRecordings
