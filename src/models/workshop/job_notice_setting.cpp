/*
 * Reads and writes the job-end notice flag in the environment config, stored as "true" or "false".
 */
#include "models/workshop/job_notice_setting.h"

#include "store/env_config/env_config_operator.h"

namespace velmora::JobNoticeSetting {

using namespace Qt::StringLiterals;

bool enabled()
{
    // Any other value, an empty one included, keeps notices on.
    return EnvConfigOperator::searchEnvValue(EnvKeys::jobEndNoticeKey).trimmed() != u"false"_s;
}

void setEnabled(bool on)
{
    EnvConfigOperator::insertOrUpdate(EnvKeys::jobEndNoticeKey, on ? u"true"_s : u"false"_s);
}

} // namespace velmora::JobNoticeSetting
