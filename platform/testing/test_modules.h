// Modules only tests load are built outside the program folder, each into a folder of its own
// (tests/modules/<target>/ of the build tree), so that the folder a user runs holds only the
// product. A test binary names the modules it loads with suite_test_uses_modules (cmake/Suite.cmake),
// which gives it the two folders these helpers read.
#pragma once

#if !defined(SUITE_TEST_MODULES_DIR) || !defined(SUITE_PROGRAM_DIR)
#error "name the test modules this binary loads with suite_test_uses_modules(<test> <module>...)"
#endif

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

namespace platform::testing {

// The build tree's program folder, where the product's programs and modules are.
inline std::filesystem::path BuiltProgramFolder() { return SUITE_PROGRAM_DIR; }

// The folder of test module `target` (the CMake target's name, whatever its file is called).
inline std::filesystem::path TestModuleFolder(std::string_view target) {
    return std::filesystem::path(SUITE_TEST_MODULES_DIR) / target;
}

// The file of test module `target`: <target>.so.
inline std::filesystem::path TestModuleFile(std::string_view target) {
    return TestModuleFolder(target) / (std::string(target) + ".so");
}

// Makes `folder` a program folder with the files `products` of the built program folder ("dockyard.so")
// and every file of the test modules `targets` beside them, as symbolic links. Empty when done,
// else what failed.
inline std::string LinkModules(const std::string& folder, std::initializer_list<std::string_view> products,
                               std::initializer_list<std::string_view> targets) {
    namespace fs = std::filesystem;
    std::error_code error;
    auto link = [&](const fs::path& from) {
        fs::create_symlink(from, fs::path(folder) / from.filename(), error);
        return error ? from.string() + ": " + error.message() : std::string();
    };
    for (std::string_view product : products) {
        const fs::path file = BuiltProgramFolder() / product;
        if (!fs::exists(file, error)) return file.string() + " is not built";
        if (std::string failed = link(file); !failed.empty()) return failed;
    }
    for (std::string_view target : targets) {
        fs::directory_iterator files(TestModuleFolder(target), error);
        if (error) return TestModuleFolder(target).string() + ": " + error.message();
        for (const fs::directory_entry& file : files)
            if (std::string failed = link(file.path()); !failed.empty()) return failed;
    }
    return {};
}

}  // namespace platform::testing
