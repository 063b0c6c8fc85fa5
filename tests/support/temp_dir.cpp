/*
 * Fails the test at construction when QTemporaryDir could not create its folder.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace velmora::test {

TempDir::TempDir() { EXPECT_TRUE(m_dir.isValid()) << "cannot create a temporary folder"; }

} // namespace velmora::test
