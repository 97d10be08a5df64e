// Linked into every test program: makes QV_SOURCE_DIR and QV_BUILD_DIR known
// to the test, whether it runs under CTest or by hand (a value already in the
// environment wins), and points XDG_DATA_HOME at a throw-away folder, removed
// when the program ends, so no test writes into the user's own desktop menu.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
struct TestEnv {
    std::string xdg;
    pid_t owner = 0;
    TestEnv() {
        setenv("QV_SOURCE_DIR", QV_TEST_SOURCE_DIR, 0);
        setenv("QV_BUILD_DIR", QV_TEST_BUILD_DIR, 0);
        char templ[] = "/tmp/qvxdgXXXXXX";
        if (mkdtemp(templ)) {
            xdg = templ;
            owner = getpid();
            setenv("XDG_DATA_HOME", templ, 1);
        }
    }
    ~TestEnv() {
        // Only the process that made it: a forked child that exits must not
        // take the folder from under its parent.
        std::error_code ec;
        if (!xdg.empty() && getpid() == owner) std::filesystem::remove_all(xdg, ec);
    }
} test_env;
} // namespace
