// The sysop chats with a caller on a listen line: the sysop types on the console in tmux,
// the caller on a socket of the test, both at once; each side's text lands in its own pane
// on the sysop's screen and reaches the caller.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/arrived.h"
#include "tests/support/dropfile.h"
#include "tests/support/net.h"
#include "tests/support/run.h"
#include "tests/support/tmux.h"

namespace {

// The caller's end: what it has received so far, read as it arrives.
struct caller {
    int fd = -1;
    std::string received;

    void send_text(const std::string &text) {
        ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    }
    // Waits until text has arrived at or after position from of what was received.
    bool wait_for(const std::string &text, size_t from = 0, int timeout_ms = 10000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (received.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until || !take_arrived(fd, &received, 50))
                return false;
        }
        return true;
    }
};

TEST(RemoteChat, EachSideTypesIntoItsOwnPane) {
    if (!tmux_available())
        GTEST_SKIP() << "tmux is not available";
    std::string node = remote_sample_node("sysop-chat-e2e");
    int port = free_loopback_port();

    {
        tmux_session s(build_program("lumgate") + " door.cfg", node,
                       {{"PC_CLOCK_START", "1996-12-31T21:05:00"},
                        {"PC_COM1", "listen:127.0.0.1:" + std::to_string(port)}});
        ASSERT_TRUE(s.started());
        // Until the caller comes the sysop's terminal says what the door waits for.
        ASSERT_TRUE(s.wait_for("Waiting for a caller on 127.0.0.1:" + std::to_string(port) + "..."))
            << s.screen();
        caller c;
        c.fd = connect_loopback(port, 10000);
        ASSERT_GE(c.fd, 0);
        ASSERT_TRUE(c.wait_for("Your Choice:")) << c.received;
        ASSERT_TRUE(s.wait_for("Your Choice:")) << s.screen();
        EXPECT_EQ(s.screen().find("Waiting for a caller"), std::string::npos) << s.screen();
        EXPECT_EQ(c.received.find("Waiting for a caller"), std::string::npos)
            << "nothing of it for the caller";

        s.keys("F10");
        ASSERT_TRUE(s.wait_for("[ Chat Mode ]")) << s.screen();
        ASSERT_TRUE(c.wait_for(" Chat Mode ")) << c.received;

        // Both sides type at the same time.
        s.type("hello caller");
        c.send_text("hi sysop");
        ASSERT_TRUE(s.wait_for("hello caller")) << s.screen();
        ASSERT_TRUE(s.wait_for("hi sysop")) << s.screen();
        std::vector<std::string> rows = s.rows();
        ASSERT_GE(rows.size(), 25u);
        EXPECT_EQ(rows[0].rfind("hello caller", 0), 0u) << s.screen();
        EXPECT_EQ(rows[11].rfind("hi sysop", 0), 0u) << s.screen();
        EXPECT_TRUE(c.wait_for("hello caller")) << c.received;
        EXPECT_TRUE(c.wait_for("hi sysop")) << c.received;

        // The caller's ESC d is two characters in the caller's pane, not the sysop's Alt+D;
        // nor does the caller's Esc end the chat.
        c.send_text("\x1b"
                    "d!");
        ASSERT_TRUE(s.wait_for("d!")) << s.screen();
        EXPECT_NE(s.rows()[11].find("hi sysop\u2190d!"), std::string::npos) << s.screen();
        EXPECT_NE(s.screen().find("[ Chat Mode ]"), std::string::npos) << s.screen();

        s.keys("Enter");
        s.type("bye");
        ASSERT_TRUE(s.wait_for("bye")) << s.screen();
        EXPECT_EQ(s.rows()[1].rfind("bye", 0), 0u) << s.screen();

        c.wait_for("bye");
        size_t before_end = c.received.size();
        s.keys("Escape");
        ASSERT_TRUE(s.wait_for("(C)reate a Quote")) << s.screen();
        EXPECT_EQ(s.screen().find("[ Chat Mode ]"), std::string::npos) << s.screen();
        // The caller's screen is cleared and the menu sent again.
        EXPECT_TRUE(c.wait_for("\x1b[2J", before_end)) << c.received;
        EXPECT_TRUE(c.wait_for("Your Choice:", before_end)) << c.received.substr(before_end);

        // The caller hangs up: the door ends.
        close(c.fd);
        EXPECT_EQ(s.wait_exit(15000), 0);
    }
    remove_tree(node);
}

} // namespace
