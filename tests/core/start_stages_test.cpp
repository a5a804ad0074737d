// The start-up stage timing: marks and their report, the launch time the
// launcher hands over, the stage table's capacity; and the zero-filled
// tables the land keeps.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "core/start_stages.h"
#include "core/zeroed_table.h"
#include "tests/support/temp_dir.h"

namespace {

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

using testing_support::lines_of;

// The stage name of a report line ("  <name> <ms> ms").
std::string stage_name(const std::string& line) {
    std::string body = line.substr(2, line.size() - 5);
    body = body.substr(0, body.find_last_of(' '));
    while (!body.empty() && body.back() == ' ')
        body.pop_back();
    return body;
}

TEST(StartStages, MarksAreReportedInOrderWithTheTotal) {
    start_stages_on = false;
    start_stage_mark("ignored");  // off: nothing kept
    EXPECT_EQ(start_stages_report(), "");

    // A launch time of a moment ago: the time before begin is its own stage.
    start_stages_begin(now_ns() - 1000000);
    start_stage_mark("catalogues");
    start_stage_mark("device");
    const auto lines = lines_of(start_stages_report());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(stage_name(lines[0]), "program loading");
    EXPECT_EQ(stage_name(lines[1]), "catalogues");
    EXPECT_EQ(stage_name(lines[2]), "device");
    EXPECT_EQ(lines[3].rfind("start screen ", 0), 0u);
    EXPECT_NE(lines[3].find(" ms after launch"), std::string::npos);
    EXPECT_GE(start_stages_total_ms(), 1.0);  // the launch was at least 1 ms before
    start_stages_on = false;
}

TEST(StartStages, UnknownOrImplausibleLaunchTimesCountFromBegin) {
    for (int64_t launch : {int64_t{0}, int64_t{-5}, now_ns() + int64_t{60} * 1000000000,
                           now_ns() - int64_t{3600} * 1000000000}) {
        start_stages_begin(launch);
        start_stage_mark("only");
        const auto lines = lines_of(start_stages_report());
        ASSERT_EQ(lines.size(), 2u) << launch;
        EXPECT_EQ(stage_name(lines[0]), "only") << launch;
        EXPECT_LT(start_stages_total_ms(), 60000.0) << launch;
    }
    start_stages_on = false;
}

TEST(StartStages, MarksPastTheTableAddToTheLastStage) {
    start_stages_begin(0);
    for (int i = 0; i < 60; ++i)
        start_stage_mark(i < 47 ? "early" : "late");
    const auto lines = lines_of(start_stages_report());
    ASSERT_EQ(lines.size(), 49u);  // 48 stages and the total
    EXPECT_EQ(stage_name(lines[46]), "early");
    EXPECT_EQ(stage_name(lines[47]), "late");
    start_stages_on = false;
}

TEST(ZeroedTable, StartsZeroKeepsWritesAndMoves) {
    zeroed_table<float> heights(1u << 20);
    ASSERT_EQ(heights.size(), 1u << 20);
    double sum = 0.0;
    for (float h : heights)
        sum += h;
    EXPECT_EQ(sum, 0.0);
    heights[12345] = 7.5f;
    std::span<float> view = heights;
    EXPECT_EQ(view.size(), heights.size());
    EXPECT_EQ(view[12345], 7.5f);

    zeroed_table<float> moved(std::move(heights));
    EXPECT_TRUE(heights.empty());
    EXPECT_EQ(heights.data(), nullptr);
    EXPECT_EQ(moved[12345], 7.5f);

    zeroed_table<uint8_t> bytes;
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(bytes.begin(), bytes.end());
    bytes = zeroed_table<uint8_t>(3);
    ASSERT_EQ(bytes.size(), 3u);
    EXPECT_EQ(bytes[0] + bytes[1] + bytes[2], 0);
}

}  // namespace
