// Session photos handed to the upload destinations through the session store.
#include "workflow/CaptureWorkflow.h"

HandOffReport CaptureWorkflow::handOffReport(const CaptureSessionStore& store, const HandOffRequest& request)
{
    std::optional<DecidedEntry> decided;
    if (request.decided)
        decided = DecidedEntry{request.decided->first, request.decided->second};
    return request.overFrame ? store.compositeAndMoveToForUpload(
               request.photos, request.code, request.account, request.location, request.email, decided)
                             : store.moveToForUpload(request.photos, request.code, request.account, request.location,
                                 request.email, decided);
}

std::vector<CapturedPhoto> CaptureWorkflow::handOff(const HandOffRequest& request, int* partial)
{
    return keptAfter(handOffReport(m_store, request), request.photos, partial);
}

std::vector<CapturedPhoto> CaptureWorkflow::keptAfter(
    const HandOffReport& report, const std::vector<CapturedPhoto>& photos, int* partial)
{
    std::vector<CapturedPhoto> kept;
    int some = 0;
    for (const CapturedPhoto& photo : photos) {
        const bool reachedSome = report.partial.contains(photo.fileURL);
        if (reachedSome || report.undelivered.contains(photo.fileURL))
            kept.push_back(photo);
        some += reachedSome ? 1 : 0;
    }
    if (partial)
        *partial = some;
    return kept;
}
