#pragma once

#include "support/message_capture.h"

namespace velmora::test {

using DebugCapture = MessageCapture;

} // namespace velmora::test
