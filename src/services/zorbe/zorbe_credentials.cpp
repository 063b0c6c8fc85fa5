#include "services/zorbe/zorbe_client.h"
#include "store/env_config/env_config_operator.h"

namespace velmora {

// Kept apart from the client so the signing code does not depend on the settings store.
void ZorbeClient::loadCredentials()
{
    setCredentials(ZorbeCredentials{
        EnvConfigOperator::searchEnvValue(EnvKeys::zorbeAccessKey),
        EnvConfigOperator::searchEnvValue(EnvKeys::zorbeSecretKey),
        EnvConfigOperator::searchEnvValue(EnvKeys::zorbeEndPoint),
        EnvConfigOperator::searchEnvValue(EnvKeys::zorbeBucketName),
    });
}

} // namespace velmora
