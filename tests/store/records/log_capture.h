#pragma once

#include "support/message_capture.h"

namespace velmora::test {

using LogCapture = MessageCapture;

} // namespace velmora::test
