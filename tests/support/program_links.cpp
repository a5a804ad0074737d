#include <gtest/gtest.h>

#include "app/world_links.h"
#include "windows/program_windows.h"

namespace {

// The subsystems reach the scene, the camera its surfaces, the mouse the
// windows, the scene's keys the boat windows and the program's windows
// through the links the program installs at start-up: the test programs run
// with them installed.
class program_links final : public ::testing::Environment {
public:
    void SetUp() override {
        install_world_links();
        install_program_windows();
    }
};

const ::testing::Environment* const installed = ::testing::AddGlobalTestEnvironment(new program_links);

}  // namespace
