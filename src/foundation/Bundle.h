#pragma once

#include <QString>
#include <QVariantMap>

/// What the program knows about itself: its name, version and build, kept in an
/// information dictionary filled at build time. Values that are missing or not
/// text read as "—" (the build tools as "?").
class Bundle {
public:
    // Keys of the information dictionary.
    static constexpr const char* kNameKey = "CFBundleName";
    static constexpr const char* kShortVersionKey = "CFBundleShortVersionString";
    static constexpr const char* kVersionKey = "CFBundleVersion";
    /// The Qt version and the compiler the program was built with.
    static constexpr const char* kQtVersionKey = "QtVersion";
    static constexpr const char* kCompilerKey = "Compiler";

    Bundle(QVariantMap info, QString identifier);

    /// The running program.
    static const Bundle& main();

    QString appName() const;
    QString appVersion() const;
    QString buildNumber() const;
    QString bundleID() const;

    /// "<name> v<version> (<build>) [<commit>] Qt <Qt version> <compiler>", the
    /// bracketed commit only when it is neither empty nor "unknown".
    QString versionString() const;
    QString versionString(const QString& commit) const;

    const QVariantMap& info() const { return m_info; }

private:
    QString text(const char* key, const QString& missing) const;

    QVariantMap m_info;
    QString m_identifier;
};
