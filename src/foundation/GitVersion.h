#pragma once

/// The build stamp: the abbreviated commit the program was built from
/// ("unknown" when built outside a git checkout).
struct GitVersion {
    static const char* const commitHash;
};
