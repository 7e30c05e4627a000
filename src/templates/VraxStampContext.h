#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

/// The situation a stamp layer prints from: the photo's file name, the moment
/// date and time stamps show, and package, template and group names. `now` is
/// taken once, when the record is made.
struct VraxStampContext {
    std::optional<QString> filename; ///< with its extension
    QDateTime now;
    std::optional<QString> packageName;
    std::optional<QString> templateName;
    std::optional<QString> groupCode;

    /// Every text absent; `now` the current moment.
    VraxStampContext();
    VraxStampContext(std::optional<QString> filename, QDateTime now, std::optional<QString> packageName,
        std::optional<QString> templateName, std::optional<QString> groupCode);
    /// As above with `now` the current moment.
    VraxStampContext(std::optional<QString> filename, std::optional<QString> packageName,
        std::optional<QString> templateName, std::optional<QString> groupCode);

    /// One shared context made on first use; its moment never advances.
    static const VraxStampContext& empty();
};
