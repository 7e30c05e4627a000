/*
 * Builds the record that stamps take their values from, with the moment fixed at construction so
 * that a date and a time printed from one record agree.
 */
#include "templates/VraxStampContext.h"

VraxStampContext::VraxStampContext()
    : now(QDateTime::currentDateTimeUtc())
{
}

VraxStampContext::VraxStampContext(std::optional<QString> filename, QDateTime now, std::optional<QString> packageName,
    std::optional<QString> templateName, std::optional<QString> groupCode)
    : filename(std::move(filename))
    , now(std::move(now))
    , packageName(std::move(packageName))
    , templateName(std::move(templateName))
    , groupCode(std::move(groupCode))
{
}

VraxStampContext::VraxStampContext(std::optional<QString> filename, std::optional<QString> packageName,
    std::optional<QString> templateName, std::optional<QString> groupCode)
    : VraxStampContext(std::move(filename), QDateTime::currentDateTimeUtc(), std::move(packageName),
        std::move(templateName), std::move(groupCode))
{
}

const VraxStampContext& VraxStampContext::empty()
{
    // Initialised once even when several threads arrive together. Callers share this object by
    // reference, so it is const.
    static const VraxStampContext context;
    return context;
}
