/*
 * Answers for the program's name, version and build from one map of texts, with a placeholder for
 * whatever the map lacks. The instance for the running program is filled from compile-time macros
 * on first use; the identifier is kept apart from the map. versionString() joins the single
 * answers into one line, so a missing value shows there as its placeholder and leaves no gap.
 */
#include "foundation/Bundle.h"

#include "foundation/GitVersion.h"
#include "foundation/Paths.h"

#include <QtGlobal>

namespace {

const QString kMissing = QStringLiteral("\u2014");

QString compilerText()
{
#if defined(__clang__)
    return QStringLiteral("Clang " __clang_version__);
#elif defined(__GNUC__)
    return QStringLiteral("GCC " __VERSION__);
#else
    return QStringLiteral("?");
#endif
}

} // namespace

Bundle::Bundle(QVariantMap info, QString identifier)
    : m_info(std::move(info))
    , m_identifier(std::move(identifier))
{
}

const Bundle& Bundle::main()
{
    static const Bundle bundle(
        QVariantMap{
            {QString::fromLatin1(kNameKey), QStringLiteral("Quorvex")},
            {QString::fromLatin1(kShortVersionKey), QStringLiteral(QUORVEX_VERSION)},
            {QString::fromLatin1(kVersionKey), QStringLiteral(QUORVEX_BUILD_NUMBER)},
            {QString::fromLatin1(kQtVersionKey), QStringLiteral(QT_VERSION_STR)},
            {QString::fromLatin1(kCompilerKey), compilerText()},
        },
        QString::fromLatin1(Paths::kApplicationId));
    return bundle;
}

QString Bundle::text(const char* key, const QString& missing) const
{
    const QVariant value = m_info.value(QString::fromLatin1(key));
    // The type is tested, not converted: a number 12 under a version key gives `missing`, not
    // "12". An empty text passes as it is.
    return value.typeId() == QMetaType::QString ? value.toString() : missing;
}

QString Bundle::appName() const
{
    return text(kNameKey, kMissing);
}

QString Bundle::appVersion() const
{
    return text(kShortVersionKey, kMissing);
}

QString Bundle::buildNumber() const
{
    return text(kVersionKey, kMissing);
}

QString Bundle::bundleID() const
{
    return m_identifier.isEmpty() ? kMissing : m_identifier;
}

QString Bundle::versionString() const
{
    return versionString(QString::fromLatin1(GitVersion::commitHash));
}

QString Bundle::versionString(const QString& commit) const
{
    QString line
        = appName() + QStringLiteral(" v") + appVersion() + QStringLiteral(" (") + buildNumber() + QLatin1Char(')');
    // Name "A", version "1.2", build "7" and commit "abc" have given "A v1.2 (7) [abc]" after this
    // step.
    if (!commit.isEmpty() && commit != QLatin1StringView("unknown"))
        line += QStringLiteral(" [") + commit + QLatin1Char(']');
    const QString unknown = QStringLiteral("?");
    return line + QStringLiteral(" Qt ") + text(kQtVersionKey, unknown) + QLatin1Char(' ')
        + text(kCompilerKey, unknown);
}
