#include <gtest/gtest.h>

#include <string>

#include "gui/gui.h"

namespace {

std::string stripped(std::string page, int32_t max_paragraphs = 256) {
    page.push_back('\0');
    const size_t n = strip_news_markup(page.data(), max_paragraphs);
    EXPECT_EQ(n, std::string(page.c_str()).size());
    return page.c_str();
}

TEST(NewsMarkup, StripsTagsAndTurnsParagraphsIntoLineFeeds) {
    struct row {
        const char* page;
        const char* text;
    };
    const row rows[] = {
        {"", ""},
        {"plain", "plain"},
        {"<b>bold</b> text", "\n\nbold text"},  // "<b>" is one character, "</b>" is not
        {"<h1>Title</h1><p>One\nline", "Title\n\nOne line"},
        {"a<br/>b", "ab"},
        {"before <unclosed", "before "},
        {"x<>y", "xy"},
        {"a\r\nb", "a\r b"},
    };
    for (const row& r : rows)
        EXPECT_EQ(stripped(r.page), r.text) << r.page;
}

TEST(NewsMarkup, CutRightAfterTheTagThatFollowsMoreThanTheMaximum) {
    std::string page;
    for (int i = 1; i <= 300; ++i)
        page += "<p>" + std::to_string(i);
    const std::string text = stripped(page, 256);
    // The 258th tag is the first met after more than 256 were counted.
    EXPECT_EQ(text.size(), text.rfind("257") + 3 + 2);
    EXPECT_EQ(text.substr(text.size() - 5), "257\n\n");
    EXPECT_EQ(text.find("258"), std::string::npos);
    // Three paragraphs with a maximum of one: cut after the third tag.
    EXPECT_EQ(stripped("<p>a<p>b<p>c<p>d", 1), "\n\na\n\nb\n\n");
}

}  // namespace

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/temp_dir.h"

namespace {

// The opener gets the page as one argument, untouched by any shell.
TEST(OpenWithSystem, RecordingOpenerReceivesTheTargetAsOneArgument) {
    testing_support::temp_dir d;
    const std::string record = d.file("record.txt");
    const std::string opener = d.file("xdg-open");
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << record << ".tmp'\nmv '" << record
                          << ".tmp' '" << record << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    setenv("PATH", (d.path() + ":" + saved).c_str(), 1);
    const std::string target = "/tmp/help dir/index.htm; touch /tmp/qx_never";
    EXPECT_TRUE(open_with_system(target.c_str()));
    for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "1|" + target);
    EXPECT_FALSE(std::filesystem::exists("/tmp/qx_never"));
    // No opener on the path: false, no crash.
    setenv("PATH", d.file("nothing").c_str(), 1);
    EXPECT_FALSE(open_with_system("x"));
    setenv("PATH", saved.c_str(), 1);
}

}  // namespace
