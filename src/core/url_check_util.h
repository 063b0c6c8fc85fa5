#pragma once

#include <QString>

namespace velmora {

// A git address: git, ssh, http or https followed by ":" (optionally "//"), or git@host followed by
// ":", ending in ".git" and at most one "/". Letters compared without regard to case.
bool isValidGitUrl(const QString& text);

// An http or https address with a dotted host, an optional port and an optional path.
bool isHttpsUrl(const QString& text);

} // namespace velmora
