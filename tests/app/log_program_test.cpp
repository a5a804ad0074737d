// The log of a long session, end to end through the program's loop: a copy
// hosts a network session while a player chats once a second for ten
// simulated minutes, then a weather record with a wind beyond any the
// program sets raises one error. Logfile.txt holds the error's line, the
// chat within the limit of repeated lines and the count of the lines left
// out. In a child process so that the program's globals start clean.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/options.h"
#include "netplay/netplay.h"
#include "netplay/netplay_session.h"
#include "netplay/netplay_wire.h"
#include "platform/files.h"
#include "scene/scene.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace {

program_test::loop main_loop{program_test::on_quit::drop};

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

template <class M>
bool deliver(netplay_session& s, const M& m) {
    uint8_t buf[netplay_max_message_size];
    const size_t n = netplay_encode(m, buf);
    return s.deliver(s.local_id(), buf, n);
}

void chat_then_error(std::string& failures) {
    if (!program_test::open_window("log", 96, 64, failures))
        return;
    program_test::prepare_loop(false);
    program_test::select_start({});
    // The log goes to its file as the program's start-up opens it.
    CHECK(log_open_file("Logfile.txt"));
    CHECK(scene.start_sailing());
    netplay_session& s = netplay_program_session();
    s.bind_address = "127.0.0.1";
    s.publish_ip = false;
    CHECK(s.start(true, "Host", "", "0"));
    // A simulated second a frame.
    time_scale = 10.0f;
    float simulated = 0.0f;
    int chats = 0;
    for (int frame = 0; simulated < 600.0f && frame < 6000; ++frame) {
        for (; chats <= static_cast<int>(simulated); ++chats) {
            netplay_msg_chat chat;
            std::snprintf(chat.text, sizeof chat.text, "chat line %d of the session", chats);
            CHECK(deliver(s, chat));
        }
        simulated += main_loop.run_seconds(0.01f);  // one frame
    }
    CHECK(chats >= 600);
    netplay_msg_weather storm;
    storm.wind_speed = 99.0f;
    storm.visibility = 10000.0f;
    storm.time_of_day = 12.0f;
    CHECK(deliver(s, storm));
    main_loop.run_frames(2);
    const std::string error = "netplay: weather wind speed 99 out of range, dropped";
    // At the end of the run.
    s.close();
    CHECK(log_write_file("Logfile.txt"));
    std::string file;
    CHECK(plat::read_file("Logfile.txt", file));
    CHECK(file.find(error + "\n") != std::string::npos);
    CHECK(file.find("Host - chat line 0 of the session\n") != std::string::npos);
    CHECK(count_of(file, "Host - chat line") >= static_cast<size_t>(log_repeat_limit));
    CHECK(file.size() < log_file_limit);
    // Lines of the flood left out are counted, never silently lost.
    if (count_of(file, "Host - chat line") < static_cast<size_t>(chats))
        CHECK(file.find("more lines like this were left out of the log: Host - chat line") != std::string::npos);
    program_test::close_program();
}

TEST(LogProgram, AnErrorAfterTenMinutesOfChatReachesTheLogFile) {
    EXPECT_EQ(program_test::run_in_folder({"boats/Demo", "scenery/Isle", "models", "sounds", "weapons"},
                                          chat_then_error, true),
              "");
}

}  // namespace
