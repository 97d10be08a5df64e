// Linked into every test program: makes QV_SOURCE_DIR and QV_BUILD_DIR known
// to the test, whether it runs under CTest or by hand. A value already in the
// environment wins.
#include <cstdlib>

namespace {
struct TestEnv {
    TestEnv() {
        setenv("QV_SOURCE_DIR", QV_TEST_SOURCE_DIR, 0);
        setenv("QV_BUILD_DIR", QV_TEST_BUILD_DIR, 0);
    }
} test_env;
} // namespace
