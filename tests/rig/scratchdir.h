// A fresh folder made current for one test, removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// A googletest fixture that runs its test inside a new, empty folder under the system temp
// directory, so relative paths in the test body land there. SetUp remembers the former current
// directory and TearDown returns to it before deleting the folder. A derived fixture that
// overrides either one must call the base version too.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("corvanel-") + info->test_suite_name() + "-" + info->name() + "-" + uniqueTag());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // Step out first: Windows refuses to delete a process's current directory.
        std::filesystem::current_path(previous_);
        // The error_code overload reports a failed delete here instead of throwing, so leftovers
        // don't fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Runs of the same tests from other build trees may share the temp folder.
    static std::string uniqueTag() { return std::to_string(std::random_device{}()); }

    static void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
        const auto p = std::filesystem::path(path);
        // A bare "a.txt" has no parent to create; "sub/a.txt" gets sub first, since ofstream
        // creates no folders.
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static void writeFile(const std::string& path, const std::string& text) {
        writeFile(path, std::vector<unsigned char>(text.begin(), text.end()));
    }

private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};
