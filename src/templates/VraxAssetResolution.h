#pragma once

#include <QString>

#include <optional>

/// Finding the files a template names (pictures of graphic layers, nested
/// template files of node layers). Templates written on the maker's machines
/// name them by absolute paths inside the shared VRAX folder; on a machine
/// without that folder the same files may ship in the program's resources,
/// below "VRAX", directly in the resources, or flat at their top.
///
/// A template is outside text: whatever it names is only ever read from
/// inside the shared VRAX root or the resources folder. ".." cannot climb out
/// of them, nor can a symbolic link pointing elsewhere, and a folder merely
/// beginning with the root's name is not inside.
namespace VraxAssetResolution {

/// The prefix the maker's templates use for the shared folder. On this
/// machine it stands for the configured root (Paths::vraxRoot()).
inline constexpr const char* kMakerSharedPrefix = "/Users/Shared/Vantrell/VRAX";

/// The path of an existing file or folder for `path` as written in a template,
/// trying in order: the path itself, resources/VRAX/<part below the shared
/// root>, resources/<that part>, resources/<last component>. None when no
/// allowed place holds it. Logs (debug, "vrax") a flat-name hit and a failure
/// with every candidate; the first failure also lists what the resources hold.
/// Keeps no state apart from that once-flag; any thread.
std::optional<QString> resolveAsset(const QString& path);

/// On its first call in the process, dumpBundleStructure(root); later calls do nothing.
void dumpBundleStructureOnce(const QString& root);

/// Logs what `root`, `root`/VRAX and `root`/VRAX/Graphics hold, so that a
/// wrongly packaged resources folder can be told from the log.
void dumpBundleStructure(const QString& root);

/// True when `path` exists and, with symbolic links resolved on both sides,
/// is `folder` or lies below it.
bool isInside(const QString& path, const QString& folder);

} // namespace VraxAssetResolution
