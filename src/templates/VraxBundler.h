#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

/// Gathers what one template needs to be drawn elsewhere: the files its
/// graphic, image and nested template layers name (nested templates followed
/// once each) and the template itself, copied below <destination>/VRAX at
/// their paths below the VRAX root. Files lying beside the template outside
/// the root go to VRAX/Misc at their path below the template's folder.
///
/// A template is outside text: a relative path means the folder of the
/// template that names it, and nothing outside the VRAX root or the
/// top template's folder is read or copied (".." and symbolic links
/// included). Every copy replaces its destination in one step, so a failed
/// copy leaves the earlier copy in place. Synchronous, any thread; problems
/// come back as result rows, never as exceptions.
class VraxBundler {
public:
    struct Result {
        enum class Status : std::uint8_t { skipped, failed, copied, missing };
        QUuid id = QUuid::createUuid();
        QString sourcePath; ///< absolute, as resolved
        std::optional<QString> destPath; ///< for copied and failed rows
        Status status = Status::missing;
        QString detail; ///< the reason of skipped and failed rows
    };

    struct Outcome {
        int total = 0;
        int copied = 0;
        int missing = 0;
        int failed = 0; ///< skipped rows count only in `total`
        QList<Result> results; ///< references in path order, the template last
        QString outputRoot; ///< <destination>/VRAX
    };

    /// The destinations written so far with their sources: a later file of
    /// another source for the same destination fails instead of replacing it.
    using Claims = QHash<QString, QString>;

    explicit VraxBundler(QString vraxRoot);

    Outcome bundle(const QString& templateXML, const QString& destination) const;
    /// The same, as one of several templates bundled into one destination together.
    Outcome bundle(const QString& templateXML, const QString& destination, Claims& claimed) const;

private:
    QString m_vraxRoot;
};
