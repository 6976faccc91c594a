// The console on a socket: who may attach, the wire, one viewer at the keyboard, the latest
// screen only, and the socket's life from a stale one to its removal.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "pc/host/host.h"
#include "pc/host/screen_wire.h"
#include "tests/support/run.h"
#include "tests/support/viewer.h"

namespace {

// Takes the console's socket from its access rule and message format, checked as plain functions,
// to real connections made by test viewers. The fixture gives each socket test a fresh directory
// and opens the console there. Screens then go out through host_viewers_show, and keys come back
// through host_viewers_keys. Attaching, leaving and reading happen at the far end of a socket, so
// the tests wait for messages or try again within a bound. count_wake stands in for the machine's
// wake-up and may be called from any thread, as its counter is atomic.
std::atomic<int> wakes{0};
void count_wake(void) { wakes++; }

// The screen points at the cells of the same object, so a copied buffer would still show the
// original's cells. Cursor row 3 and column 7 differ from each other, so a mix-up of the two shows
// in the tests.
struct screen_buffer {
    uint8_t cells[HOST_SCREEN_BYTES];
    host_screen screen = {cells, 3, 7, true, false};
    explicit screen_buffer(char fill, uint8_t attr = 0x07) {
        // A cell is two bytes, the character and then its attribute, hence the step of 2. cells[0]
        // and cells[1] are the first cell, and cells[2] is the character of the second.
        for (int i = 0; i < HOST_SCREEN_BYTES; i += 2) {
            cells[i] = (uint8_t)fill;
            cells[i + 1] = attr;
        }
    }
};

struct ViewersTest : ::testing::Test {
    // Members are initialised in order of declaration, and path is built from dir, so dir has to
    // stay first.
    std::string dir = make_temp_dir("viewers");
    std::string path = dir + "/node1.sock";
    // A failed ASSERT in here returns from this helper only, not from the test that called it.
    // Without a group the socket is for the own user alone.
    void open_socket(const char *group = nullptr) {
        std::string error;
        ASSERT_TRUE(host_viewers_open(path.c_str(), group, count_wake, &error)) << error;
    }
    void TearDown() override { remove_tree(dir); }
};

// The own user gets in with or without a group. Anyone else needs a group to be set and to be
// among the peer's gids. A group of -1 means none is set, and then even uid 0 is turned away.
TEST(ViewerPeer, OnlyTheOwnUserOrAMemberOfTheGroup) {
    const uint32_t bbs = 1000, sysops = 50, other = 1001;
    const struct {
        const char *name;
        long group;
        uint32_t peer;
        std::vector<uint32_t> gids;
        bool allowed;
    } cases[] = {
        {"the door's own user", -1, bbs, {bbs}, true},
        {"another user", -1, other, {other}, false},
        {"root is another user too", -1, 0, {0}, false},
        {"a member by primary group", sysops, other, {sysops}, true},
        {"a member by a supplementary group", sysops, other, {other, 7, sysops}, true},
        {"not a member", sysops, other, {other, 7}, false},
        {"a group but no groups known", sysops, other, {}, false},
        {"the own user with a group", sysops, bbs, {bbs}, true},
    };
    // For the row without groups the count is 0, and data() may then be null, so the count has to
    // be what bounds the search.
    for (const auto &c : cases)
        EXPECT_EQ(host_viewer_allowed(bbs, c.group, c.peer, c.gids.data(), (int)c.gids.size()), c.allowed)
            << c.name;
}

TEST(ScreenWire, MessagesAndScreensRoundTrip) {
    // Attribute, first cell and mono flag all differ from the buffer's defaults, so a field lost
    // on the way can't pass unnoticed. 0xB3 lies above 127 and would show a slip with signed
    // characters.
    screen_buffer s('x', 0x1E);
    s.cells[0] = 0xB3;
    s.screen.mono = true;
    std::string stream;
    wire_put(stream, WIRE_HELLO, wire_hello(WIRE_VERSION, WIRE_MODE_KEYS));
    wire_put(stream, WIRE_SCREEN, wire_screen(s.screen));
    wire_put(stream, WIRE_ENDED);
    // The part is a copy, so the failed take leaves the whole stream as it was for the takes
    // below.
    std::string partial = stream.substr(0, 5);
    wire_message m;
    bool broken;
    EXPECT_FALSE(wire_take(partial, &m, &broken));
    EXPECT_FALSE(broken) << "half a message waits for the rest";

    // A take removes one message from the front and leaves the rest. Three takes give hello,
    // screen and ended in the order they were put, and then the stream is empty.
    ASSERT_TRUE(wire_take(stream, &m, &broken));
    int version, mode;
    ASSERT_TRUE(wire_read_hello(m.body, &version, &mode));
    EXPECT_EQ(version, WIRE_VERSION);
    EXPECT_EQ(mode, WIRE_MODE_KEYS);
    ASSERT_TRUE(wire_take(stream, &m, &broken));
    uint8_t cells[HOST_SCREEN_BYTES];
    host_screen back;
    ASSERT_TRUE(wire_read_screen(m.body, cells, &back));
    EXPECT_EQ(0, memcmp(cells, s.cells, HOST_SCREEN_BYTES));
    EXPECT_EQ(back.cursor_y, 3);
    EXPECT_EQ(back.cursor_x, 7);
    EXPECT_TRUE(back.cursor_on);
    EXPECT_TRUE(back.mono);
    ASSERT_TRUE(wire_take(stream, &m, &broken));
    EXPECT_EQ(m.type, WIRE_ENDED);
    EXPECT_TRUE(stream.empty());

    // Three bytes are enough to call this stream broken. Were it only reported as incomplete, as
    // the five bytes above are, a reader would go on waiting for a body.
    std::string huge = "S\xff\xff";
    EXPECT_FALSE(wire_take(huge, &m, &broken));
    EXPECT_TRUE(broken);
    EXPECT_FALSE(wire_read_hello("GET / HTTP/1.0", &version, &mode));
}

TEST_F(ViewersTest, OneViewerHoldsTheKeyboardOthersOnlyWatch) {
    open_socket();
    struct stat st;
    // lstat doesn't follow a link, so the type and mode are those of the name itself. Without a
    // group the mode is 0600.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(host_viewers_watching());

    test_viewer sysop;
    wire_message m = sysop.attach(path, WIRE_MODE_KEYS);
    ASSERT_EQ(m.type, WIRE_ATTACHED);
    // The body of the answer is one byte that tells whether the viewer got the keyboard: 1 here, 0
    // for the watcher further down.
    EXPECT_EQ(m.body, std::string(1, '\1'));
    EXPECT_TRUE(host_viewers_watching());
    EXPECT_GT(wakes.load(), 0) << "an attach wakes the machine to show its screen";
    screen_buffer s('a', 0x4F);
    host_viewers_show(s.screen, HOST_REFRESH_NOW);
    ASSERT_EQ(sysop.until(WIRE_SCREEN).type, WIRE_SCREEN);
    EXPECT_EQ(sysop.cells[0], 'a');
    EXPECT_EQ(sysop.cells[1], 0x4F);
    EXPECT_EQ(sysop.screen.cursor_y, 3);

    test_viewer second;
    // Asking for a held keyboard is refused outright and not turned into watching. The text names
    // the holder and the option that would work.
    m = second.attach(path, WIRE_MODE_KEYS);
    ASSERT_EQ(m.type, WIRE_REFUSED);
    EXPECT_NE(m.body.find("the keyboard is held by "), std::string::npos) << m.body;
    EXPECT_NE(m.body.find("--watch"), std::string::npos) << m.body;

    test_viewer watcher;
    m = watcher.attach(path, WIRE_MODE_WATCH);
    ASSERT_EQ(m.type, WIRE_ATTACHED);
    EXPECT_EQ(m.body, std::string(1, '\0'));
    // Nothing is shown between this attach and the wait, so the screen must be the one kept from
    // the earlier host_viewers_show.
    ASSERT_EQ(watcher.until(WIRE_SCREEN).type, WIRE_SCREEN) << "a viewer who comes later sees the screen";
    EXPECT_EQ(watcher.cells[0], 'a');

    // Sent ahead of the holder's two keys: if it counted, it would take up one of the two places
    // checked below.
    watcher.key('w', 0x11);
    sysop.key(0, 0x40); // F6
    sysop.key('q', 0x10);
    host_pc_key keys[8];
    int n = 0;
    // Keys cross a socket, so they are asked for up to 500 times, 2 ms apart. Each call adds
    // behind the keys already there: after one key, the next call writes at keys[1] with room for
    // 7.
    for (int tries = 0; tries < 500 && n < 2; tries++) {
        n += host_viewers_keys(keys + n, 8 - n);
        usleep(2000);
    }
    ASSERT_EQ(n, 2) << "only the keys of the viewer at the keyboard";
    EXPECT_EQ(keys[0].scan, 0x40);
    EXPECT_EQ(keys[1].ch, 'q');

    // When the holder leaves, the keyboard is free for the next one.
    close(sysop.fd);
    // The system may give the closed number to the next socket opened, so sysop must not go on
    // holding it.
    sysop.fd = -1;
    test_viewer next;
    // The door learns of the close a little later, so early attempts can still be refused. Each
    // retry needs a new connection and an empty input buffer, or bytes left from the refused one
    // would be read as the start of the next.
    for (int tries = 0; tries < 100; tries++) {
        m = next.attach(path, WIRE_MODE_KEYS);
        if (m.type == WIRE_ATTACHED)
            break;
        close(next.fd);
        next.in.clear();
        usleep(10000);
    }
    EXPECT_EQ(m.type, WIRE_ATTACHED);
}

TEST_F(ViewersTest, EachSideRefusesAnotherProtocol) {
    open_socket();
    test_viewer v;
    ASSERT_TRUE(v.connect_to(path));
    wire_message h = v.next();
    ASSERT_EQ(h.type, WIRE_HELLO);
    int version, mode;
    ASSERT_TRUE(wire_read_hello(h.body, &version, &mode));
    EXPECT_EQ(version, WIRE_VERSION) << "the door tells its version first";
    // One version too high is enough for a refusal. The text gives the door's own version, so the
    // user can tell which side differs.
    v.hello(WIRE_MODE_KEYS, WIRE_VERSION + 1);
    wire_message m = v.next();
    ASSERT_EQ(m.type, WIRE_REFUSED);
    EXPECT_NE(m.body.find("protocol version " + std::to_string(WIRE_VERSION)), std::string::npos) << m.body;
    EXPECT_EQ(v.next(1000).type, 0) << "and closes";

    // Another program on the socket: a hello that is not one is refused, bytes that are not
    // messages at all are hung up on.
    test_viewer stranger;
    ASSERT_TRUE(stranger.connect_to(path));
    // The door's hello comes first on every connection and has to be taken off before the answer
    // can be read.
    stranger.next();
    std::string m2;
    // This is a well-formed message with a wrong body, so the door can still answer in the
    // protocol. The raw text sent by noise below isn't a message, and it gets no answer.
    wire_put(m2, WIRE_HELLO, "GET / HTTP/1.0");
    stranger.send_raw(m2);
    EXPECT_EQ(stranger.next().type, WIRE_REFUSED);
    test_viewer noise;
    ASSERT_TRUE(noise.connect_to(path));
    noise.next();
    noise.send_raw("GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(noise.next(2000).type, 0);
    // None of the three got as far as being attached, so no screen needs to be drawn for them.
    EXPECT_FALSE(host_viewers_watching());
}

TEST_F(ViewersTest, AViewerThatNeverReadsHoldsNothingUp) {
    open_socket();
    test_viewer stuck;
    ASSERT_EQ(stuck.attach(path, WIRE_MODE_WATCH).type, WIRE_ATTACHED);
    int small = 4096;
    setsockopt(stuck.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    test_viewer reader;
    ASSERT_EQ(reader.attach(path, WIRE_MODE_KEYS).type, WIRE_ATTACHED);
    // Far more screens than any socket buffer holds; none of them may wait for the stuck one.
    screen_buffer s(' ');
    for (int i = 0; i < 3000; i++) {
        // The last pass, i = 2999, leaves 'J' in the first cell (2999 % 26 is 9) and '2' in the
        // second (2999 / 1000).
        s.cells[0] = (uint8_t)('A' + i % 26);
        s.cells[2] = (uint8_t)('0' + i / 1000);
        host_viewers_show(s.screen, HOST_REFRESH_NOW);
    }
    // The reader ends on the last screen, having been sent fewer than were shown.
    bool last = false;
    for (int tries = 0; tries < 200 && !last; tries++) {
        wire_message m = reader.next(2000);
        if (m.type == 0)
            break;
        last = reader.cells[0] == s.cells[0] && reader.cells[2] == '2';
    }
    EXPECT_TRUE(last);
    // Screens that a newer one has overtaken are skipped and not queued, which keeps a slow viewer
    // from costing ever more memory.
    EXPECT_LT(reader.screens, 3000);
    EXPECT_TRUE(host_viewers_watching()) << "the stuck viewer is kept: nothing failed";

    host_viewers_close(s.screen); // returns though the stuck one reads nothing
    EXPECT_FALSE(file_exists(path));
    EXPECT_EQ(reader.until(WIRE_ENDED).type, WIRE_ENDED);
}

TEST_F(ViewersTest, AStaleSocketIsReplacedALiveOneRefused) {
    std::string error;
    // Each failed open is checked for its exact text and for what it leaves on disk: an unknown
    // group must not leave a socket behind.
    EXPECT_FALSE(host_viewers_open(path.c_str(), "no-such-group-here", count_wake, &error));
    EXPECT_EQ(error, "PC_CONSOLE: there is no group 'no-such-group-here'");
    EXPECT_FALSE(file_exists(path));
    EXPECT_FALSE(host_viewers_open((dir + "/missing/node1.sock").c_str(), nullptr, count_wake, &error));
    EXPECT_EQ(error,
              "PC_CONSOLE: cannot listen on " + dir + "/missing/node1.sock: No such file or directory");
    write_file(path, "x");
    EXPECT_FALSE(host_viewers_open(path.c_str(), nullptr, count_wake, &error));
    EXPECT_EQ(error, "PC_CONSOLE: " + path + " exists and is not a socket");
    EXPECT_EQ(read_file(path), "x") << "a file that is not a socket is never removed";
    unlink(path.c_str());

    // Another door on the same socket (a node number used twice) is refused...
    int other = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(bind(other, (sockaddr *)&a, sizeof a), 0);
    ASSERT_EQ(listen(other, 1), 0);
    EXPECT_FALSE(host_viewers_open(path.c_str(), nullptr, count_wake, &error));
    EXPECT_EQ(error, "PC_CONSOLE: another door is running with its screen on " + path);
    // ...and so is one that has stopped with its backlog full: no wait for it, nor is its
    // socket taken away.
    std::vector<int> queued;
    // Fills the backlog. A non-blocking connect fails at once when there is no room, where a
    // blocking one would hang the test. The queued sockets stay open so that the backlog stays
    // full during the next open.
    for (int i = 0; i < 64; i++) {
        int q = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(q, (sockaddr *)&a, sizeof a) != 0) {
            close(q);
            break;
        }
        queued.push_back(q);
    }
    EXPECT_FALSE(host_viewers_open(path.c_str(), nullptr, count_wake, &error));
    EXPECT_EQ(error, "PC_CONSOLE: another program listens on " + path + " but does not answer");
    EXPECT_TRUE(file_exists(path));
    for (int q : queued)
        close(q);
    // ...and what it leaves when it is killed, a socket nobody listens on, is replaced.
    close(other);
    open_socket();
    test_viewer v;
    EXPECT_EQ(v.attach(path, WIRE_MODE_WATCH).type, WIRE_ATTACHED);
}

// The back-ends' notes for the sysop so far, one string.
std::string notes() {
    std::string all, note;
    while (host_note_take(&note))
        all += note + "\n";
    return all;
}

// Connections that never say hello neither lock viewers out nor stay: they don't count
// against the limit, which only attached viewers reach, and they are let go after 2 s.
TEST_F(ViewersTest, SilentConnectionsAreLetGoOnlyAttachedViewersCount) {
    open_socket();
    std::vector<test_viewer> silent(20);
    for (test_viewer &v : silent)
        ASSERT_TRUE(v.connect_to(path));
    std::vector<test_viewer> watchers(16);
    for (size_t i = 0; i < watchers.size(); i++)
        ASSERT_EQ(watchers[i].attach(path, i == 0 ? WIRE_MODE_KEYS : WIRE_MODE_WATCH).type, WIRE_ATTACHED)
            << "viewer " << i << " with 20 silent connections waiting";
    test_viewer one_more;
    wire_message m = one_more.attach(path, WIRE_MODE_WATCH);
    ASSERT_EQ(m.type, WIRE_REFUSED);
    EXPECT_EQ(m.body, "the door has 16 viewers already, as many as it takes");

    // Each silent one gets the door's hello, then nothing but the end, 2 s after it came.
    auto t0 = std::chrono::steady_clock::now();
    for (test_viewer &v : silent) {
        EXPECT_EQ(v.next().type, WIRE_HELLO);
        EXPECT_EQ(v.next(4000).type, 0);
    }
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_GE(took.count(), 1500);
    EXPECT_LT(took.count(), 3500);
    std::string told = notes();
    EXPECT_NE(told.find("no hello within 2 s"), std::string::npos) << told;
    EXPECT_NE(told.find("refused: the door has 16 viewers already"), std::string::npos) << told;
    // Those attached stay.
    EXPECT_EQ(watchers[1].next(300).type, 0);
    EXPECT_TRUE(host_viewers_watching());
}

// A viewer at the keyboard that sends keys as fast as the socket takes them gets a typist's
// pace, no more, and only what the keyboard has room for; the rest is dropped and told once.
TEST_F(ViewersTest, KeysComeAtMostAtATypistsPace) {
    open_socket();
    test_viewer sysop;
    ASSERT_EQ(sysop.attach(path, WIRE_MODE_KEYS).type, WIRE_ATTACHED);
    std::string flood;
    for (int i = 0; i < 20000; i++)
        wire_put(flood, WIRE_KEY, std::string{'a', 0x1E});
    fcntl(sysop.fd, F_SETFL, O_NONBLOCK);
    size_t sent = 0;
    int taken = 0;
    auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(1)) {
        ssize_t n = send(sysop.fd, flood.data() + sent, flood.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent = (sent + (size_t)n) % flood.size();
        host_pc_key keys[15];
        taken += host_viewers_keys(keys, 15); // a keyboard emptied at once
        usleep(1000);
    }
    // The last message whole: what follows must not be taken for part of it.
    fcntl(sysop.fd, F_SETFL, 0);
    if (sent % 5 != 0)
        sysop.send_raw(flood.substr(sent, 5 - sent % 5));
    EXPECT_GT(taken, 100) << "keys still come";
    EXPECT_LT(taken, 400) << "not faster than about 250 a second";
    // The flood is over once the door has read what waited in the connection: one line tells
    // how many were dropped, and a key typed now arrives.
    std::string told;
    for (int tries = 0; tries < 120 && told.empty(); tries++) {
        host_pc_key drained[15];
        host_viewers_keys(drained, 15);
        usleep(50000);
        told = notes();
    }
    EXPECT_NE(told.find("sent keys faster than 250 a second or than the door took them: "), std::string::npos)
        << told;
    host_pc_key keys[15];
    while (host_viewers_keys(keys, 15) > 0) {
    }
    sysop.key('z', 0x2C);
    int n = 0;
    for (int tries = 0; tries < 200 && n == 0; tries++) {
        usleep(5000);
        n = host_viewers_keys(keys, 15);
    }
    ASSERT_EQ(n, 1);
    EXPECT_EQ(keys[0].ch, 'z');
}

// As root the test can be two users: the socket's mode keeps others off, and where the mode
// would let them in the peer's credentials still do.
TEST_F(ViewersTest, AnotherUserIsRefusedAMemberOfTheGroupLetIn) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a second user";
    struct passwd *nobody = getpwnam("nobody");
    struct group *grp = getgrnam("nogroup");
    if (!nobody || !grp)
        GTEST_SKIP() << "no user nobody or group nogroup";
    uid_t other = nobody->pw_uid;
    gid_t group = grp->gr_gid;
    // The other user needs to pass through the directory, or the socket's own mode would never be
    // put to the test.
    chmod(dir.c_str(), 0755);
    open_socket("nogroup");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    EXPECT_EQ(st.st_gid, group);

    // 0: attached, 1: refused by the door, 2: the socket's mode refused the connection.
    auto attach_as = [&](gid_t gid) {
        pid_t pid = fork();
        if (pid == 0) {
            gid_t groups[1] = {gid};
            // The order matters: once setuid has given up root, the groups can no longer be
            // changed.
            if (setgroups(1, groups) != 0 || setgid(gid) != 0 || setuid(other) != 0)
                _exit(9);
            test_viewer v;
            // _exit ends the child without running the test framework's own ending or the
            // fixture's clean-up, which belong to the parent.
            if (!v.connect_to(path))
                _exit(2);
            wire_message m = v.until(WIRE_HELLO);
            v.hello(WIRE_MODE_WATCH);
            m = v.next();
            _exit(m.type == WIRE_ATTACHED ? 0 : m.type == WIRE_REFUSED ? 1 : 8);
        }
        int status;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(attach_as(group), 0) << "a member of the group";
    // Where nobody's primary group is nogroup itself, 65000 stands in as a group that isn't a
    // member. Connecting needs write permission on the socket, which 0660 denies, so the child
    // ends with 2.
    EXPECT_EQ(attach_as(nobody->pw_gid == group ? 65000 : nobody->pw_gid), 2) << "the mode keeps others off";
    // Now anyone can connect, so the refusal has to come from the door's look at the peer's
    // credentials, and the result changes from 2 to 1.
    chmod(path.c_str(), 0666);
    EXPECT_EQ(attach_as(nobody->pw_gid == group ? 65000 : nobody->pw_gid), 1) << "the credentials still do";
}

} // namespace
