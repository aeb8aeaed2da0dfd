// The main of every unit-test executable: each test process gets a home, XDG folders and a
// temporary folder of its own, so no test sees the user's files or another test's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

std::string makePrivateRoot()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zytest-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return {};
    return pattern;
}

void setEnv(const char* name, const std::string& value)
{
    ::setenv(name, value.c_str(), 1);
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's suppressions (scripts/asan.supp says why each is there). Options given in
// ASAN_OPTIONS still apply on top of these.
extern "C" const char* __asan_default_options()
{
    return "suppressions=" ZY_SOURCE_ROOT "scripts/asan.supp";
}
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const std::string root = makePrivateRoot();
    if (root.empty())
    {
        fprintf(stderr, "cannot make the test's private folder\n");
        return 2;
    }
    namespace fs = std::filesystem;
    for (const char* sub : {"home", "data", "cache", "config", "runtime", "tmp"})
        fs::create_directories(fs::path(root) / sub);
    fs::permissions(fs::path(root) / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setEnv("HOME", root + "/home");
    setEnv("XDG_DATA_HOME", root + "/data");
    setEnv("XDG_CACHE_HOME", root + "/cache");
    setEnv("XDG_CONFIG_HOME", root + "/config");
    setEnv("XDG_RUNTIME_DIR", root + "/runtime");
    setEnv("TMPDIR", root + "/tmp");

    const int result = RUN_ALL_TESTS();

    std::error_code ec;
    fs::remove_all(root, ec);
    return result;
}
