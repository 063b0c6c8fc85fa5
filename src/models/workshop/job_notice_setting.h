#pragma once

namespace velmora::JobNoticeSetting {

// Whether the window tells the user when a job ends: on unless setting "jobEndNotice" is "false".
bool enabled();
void setEnabled(bool on);

} // namespace velmora::JobNoticeSetting
