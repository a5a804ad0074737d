/*
 * Gives each test a temporary content root as its working directory, containing boats/Test, along
 * with a fresh boat named Test. The realistic-scale option and world_scale are global, so their
 * values are saved in SetUp and put back in TearDown.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "boats/boat.h"
#include "core/log.h"
#include "core/options.h"
#include "platform/text.h"
#include "tests/support/temp_dir.h"

// A content root in a temporary folder with one boat folder "boats/Test",
// and the boat scale settings saved and restored around each test.
class boat_folder_test : public ::testing::Test {
protected:
    void SetUp() override {
        // They are saved before set_scale changes them, so TearDown restores the values from
        // before the test.
        saved_option_ = options.realistic_boat_scale;
        saved_scale_ = world_scale;
        set_scale(false);
        // It changes into the temporary folder first, so the relative boats/Test paths used by the
        // fixture and the boat resolve inside it.
        dir_.chdir_into();
        std::filesystem::create_directories("boats/Test");
        // Clearing the log means logged() sees only this test's messages.
        log_clear();
        b_ = std::make_unique<boat>();
        plat::copy_bounded(b_->name, "Test");
    }
    void TearDown() override {
        options.realistic_boat_scale = saved_option_;
        world_scale = saved_scale_;
    }
    static void set_scale(bool realistic) {
        options.realistic_boat_scale = realistic ? 1 : 0;
        // Under the realistic scale, world_scale is 1/3.28084, about 0.3048, and the option flag
        // is set to match.
        world_scale = realistic ? 1.0f / 3.28084f : 1.0f;
    }
    void write(const std::string& file, const std::string& text) { dir_.write("boats/Test/" + file, text); }
    std::string read(const std::string& file) { return dir_.read("boats/Test/" + file); }
    bool exists(const std::string& file) { return dir_.exists("boats/Test/" + file); }
    // Searches all the log text written since SetUp cleared it.
    static bool logged(const char* text) { return std::strstr(log_text, text) != nullptr; }

    testing_support::temp_dir dir_;
    std::unique_ptr<boat> b_;
    uint8_t saved_option_ = 0;
    float saved_scale_ = 1.0f;
};
