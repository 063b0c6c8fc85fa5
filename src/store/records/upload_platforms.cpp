/*
 * Creates each of the two fixed upload platforms once on first use and maps a stored index to the
 * shared object at that position in uploadPlatforms().
 */
#include "store/records/upload_platforms.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

const UploadPlatformPtr& pgy()
{
    static const UploadPlatformPtr platform = std::make_shared<UploadPlatform>(u"蒲公英平台"_s, kPgyIndex);
    return platform;
}

const UploadPlatformPtr& tavikzorbe()
{
    static const UploadPlatformPtr platform = std::make_shared<UploadPlatform>(u"Tavikzorbe平台"_s, kTavikzorbeIndex);
    return platform;
}

const QList<UploadPlatformPtr>& uploadPlatforms()
{
    // The list holds the same objects that pgy() and tavikzorbe() return, so pointers from either
    // source compare equal.
    static const QList<UploadPlatformPtr> platforms{pgy(), tavikzorbe()};
    return platforms;
}

UploadPlatformPtr uploadPlatformForIndex(std::optional<std::int64_t> index)
{
    // Index 1 gives tavikzorbe; an absent index, -1 or 2 gives null.
    if (!index || *index < 0 || *index >= uploadPlatforms().size()) {
        return nullptr;
    }
    return uploadPlatforms().at(static_cast<qsizetype>(*index));
}

} // namespace velmora
