// Input: the sysop keys, the watchdog's idle and time limits on the virtual clock, the line
// editor and the time counters.
#include <string>

#include "terminal.h"

#include "kit/input.h"

using namespace terminal;

namespace {

// ---- The decisions, without I/O

TEST(SysopKeys, EachKeyHasItsAction) {
    // F10 is the key here whose action depends on the chat flag: it opens the chat when none runs
    // and is ignored while one does. Extended keys are coded as 256 plus the scan code, so F8
    // (0x42) is 322. The last row takes the 256 off Alt+D to show that an ordinary character code
    // never counts as a sysop key.
    struct row {
        int key, in_chat;
        td_sysop_action action;
    } rows[] = {
        {KEY_ALT_D, 0, SYSOP_SHELL},   {KEY_F6, 0, SYSOP_TAKE_TIME},     {KEY_F7, 0, SYSOP_GIVE_TIME},
        {KEY_F9, 0, SYSOP_QUIT},       {KEY_F10, 0, SYSOP_CHAT},         {KEY_F10, 1, SYSOP_IGNORED},
        {KEY_HOME, 0, SYSOP_HELP},     {KEY_HOME, 1, SYSOP_HELP},        {KEY_F9, 1, SYSOP_QUIT},
        {322, 0, SYSOP_NONE} /* F8 */, {328, 0, SYSOP_NONE} /* up */,    {'d', 0, SYSOP_NONE},
        {32, 0, SYSOP_NONE},           {KEY_ALT_D - 256, 0, SYSOP_NONE},
    };
    for (const row &r : rows)
        EXPECT_EQ(td_sysop_action_of((int16_t)r.key, (int16_t)r.in_chat), r.action)
            << "key " << r.key << " chat " << r.in_chat;
}

// A minute is over only past sixty seconds: 60 is still within it, 61 is not. A now smaller than
// the mark means midnight has passed, so 86380 to 41 counts as 86400 - 86380 + 41 = 61 seconds.
TEST(WatchdogRules, IdleMinuteIsMoreThanSixtySecondsAcrossMidnight) {
    struct row {
        int32_t mark, now;
        int32_t since;
        bool over;
    } rows[] = {
        {76000, 76060, 60, false}, {76000, 76061, 61, true}, {86399, 0, 1, false}, // past 00:00
        {86380, 41, 61, true},     {86340, 0, 60, false},    {0, 0, 0, false},
    };
    for (const row &r : rows) {
        EXPECT_EQ(td_seconds_since(r.mark, r.now), r.since) << r.mark << " to " << r.now;
        EXPECT_EQ(td_idle_minute_over(r.mark, r.now), r.over) << r.mark << " to " << r.now;
    }
}

// The sum has to be held within 16 bits. 32765 + 5 is 32770, which would wrap to -32766 and end
// the call of somebody with plenty of time, so the result stays at 32767. In the same way -32766 -
// 5 stops at -32768.
TEST(WatchdogRules, MinutesSaturateInsteadOfWrapping) {
    struct row {
        int minutes, delta, result;
    } rows[] = {
        {60, 5, 65},          {3, -5, -2},         {32765, 5, 32767},    {32767, 5, 32767},
        {-32766, -5, -32768}, {-32768, 5, -32763}, {10, -32767, -32757},
    };
    for (const row &r : rows)
        EXPECT_EQ(td_add_minutes((int16_t)r.minutes, r.delta), r.result) << r.minutes << " + " << r.delta;
    // Up means zero or less, not just zero, because taking five minutes can jump from 3 straight
    // to -2.
    EXPECT_TRUE(td_time_is_up(0));
    EXPECT_TRUE(td_time_is_up(-3));
    EXPECT_FALSE(td_time_is_up(1));
}

// ---- The watchdog on the machine

struct Watchdog : Terminal {
    // Runs TDGetch until it returns or the program ends; gives the key, or -1000 - exit code.
    int getch() {
        // The exit is thrown as an exception, so a test can go on after the program ends. Exit
        // code 0 comes back as -1000, far away from the key codes.
        try {
            return TDGetch();
        } catch (const program_exit &e) {
            return -1000 - e.code;
        }
    }
    // Searches rows 1 to 23 only, so the texts on the status bar in rows 24 and 25 cannot match.
    bool on_screen(const char *text) { return screen_text(1, 23).find(text) != std::string::npos; }
};

// What the status bar said at a given machine time.
struct snapshot {
    std::string row24;
};

// Runs from the virtual clock while getch() is still waiting. The snapshot passed in must
// therefore live until getch() has returned.
void take_snapshot(void *arg) { ((snapshot *)arg)->row24 = row_text(24); }

// Each idle minute is over at 61 seconds and the count then starts again, so the redraws fall at
// 61 and 122 and the end at 3 * 61 = 183. The snapshots stand half a second either side of the two
// redraws, and the slack up to 186 leaves room for the closing message.
TEST_F(Watchdog, ThreeIdleMinutesEndTheCall) {
    snapshot before_first, after_first, before_second, after_second;
    clock_at_us(at_s(60.5), take_snapshot, &before_first);
    clock_at_us(at_s(61.5), take_snapshot, &after_first);
    clock_at_us(at_s(121.5), take_snapshot, &before_second);
    clock_at_us(at_s(122.5), take_snapshot, &after_second);

    EXPECT_EQ(getch(), -1000);
    double took = seconds_now(start_us);
    EXPECT_GE(took, 183.0);
    EXPECT_LT(took, 186.0);
    EXPECT_TRUE(on_screen("Keyboard input time has expired!"));
    // The cursor has already moved on to the line below the message, hence the row above it. 0x0E
    // is yellow on black.
    EXPECT_EQ(attr_at(UICursorRow() - 1, 1), 0x0E) << "told in yellow";

    // The status bar is redrawn once each idle minute, not at every pass.
    EXPECT_NE(before_first.row24.find("Time On  :   0"), std::string::npos);
    EXPECT_NE(after_first.row24.find("Time On  :   1"), std::string::npos);
    // Two whole minutes have passed at 121.5 seconds, yet the bar still says 1: it keeps its old
    // text until the idle minute ends at 122.
    EXPECT_NE(before_second.row24.find("Time On  :   1"), std::string::npos);
    EXPECT_NE(after_second.row24.find("Time On  :   2"), std::string::npos);
}

TEST_F(Watchdog, IdleLimitCountsAcrossMidnight) {
    // The logon time has to move with the clock. Left at 21:05:00 it would make the caller 174
    // minutes on, more than the hour allowed, and the call would end for time and not for idling.
    // start_us is taken again so that the duration counts from the new moment.
    clock_set_local("1996-12-31T23:59:30");
    timeonh = 23;
    timeonm = 59;
    timeons = 30;
    start_us = clock_now_us();
    EXPECT_EQ(getch(), -1000);
    EXPECT_LT(seconds_now(start_us), 186.0);
    EXPECT_TRUE(on_screen("Keyboard input time has expired!"));
}

TEST_F(Watchdog, SysopKeyStartsTheIdleCountAnew) {
    // The key comes 100 seconds in, after one idle minute was already counted. The full 183
    // seconds then run from the key, which gives 283.
    key_at(at_s(100), 0, SCAN_F7);
    EXPECT_EQ(getch(), -1000);
    double took = seconds_now(start_us);
    EXPECT_GE(took, 283.0);
    EXPECT_LT(took, 286.0);
    EXPECT_EQ(TDMinutesLeft, 65);
}

TEST_F(Watchdog, TimeUsedUpWhileWaiting) {
    // With two minutes left the time reaches zero at 120 seconds, well before the idle limit at
    // 183, so the message about the time must be the one shown.
    TDMinutesLeft = 2;
    EXPECT_EQ(getch(), -1000);
    double took = seconds_now(start_us);
    EXPECT_GE(took, 120.0);
    EXPECT_LT(took, 122.0);
    EXPECT_TRUE(on_screen("Sorry, your time has expired!"));
    EXPECT_FALSE(on_screen("Keyboard input"));
}

TEST_F(Watchdog, TakingFiveMinutesAtThreeLeftEndsTheCall) {
    TDMinutesLeft = 3;
    // 3 - 5 leaves -2, and the limit is checked soon after the key and not at the next idle
    // minute, hence the bound of two seconds.
    bios_key_push(0, SCAN_F6);
    EXPECT_EQ(getch(), -1000);
    EXPECT_EQ(TDMinutesLeft, -2);
    EXPECT_LT(seconds_now(start_us), 2.0);
    EXPECT_TRUE(on_screen("Sorry, your time has expired!"));
}

TEST_F(Watchdog, GivingFiveMinutesKeepsWaiting) {
    bios_key_push(0, SCAN_F7);
    // The y arrives at 5 seconds, long before the first idle redraw at 61, so the 65 on the bar
    // can only come from F7 redrawing it.
    key_at(at_s(5), 'y', 0x15);
    EXPECT_EQ(getch(), 'y');
    EXPECT_EQ(TDMinutesLeft, 65);
    EXPECT_EQ(row_text(25, 66, 79), "Time Left:  65");
}

TEST_F(Watchdog, F7NearTheTopHoldsAtTheLimit) {
    TDMinutesLeft = 32765;
    bios_key_push(0, SCAN_F7);
    // The q behind F7 lets getch() return, which shows that the wait goes on after the minutes
    // were held at the limit.
    bios_key_push('q', 0x10);
    EXPECT_EQ(getch(), 'q');
    EXPECT_EQ(TDMinutesLeft, 32767);
}

TEST_F(Watchdog, F9EndsAtOnceWithoutMessage) {
    bios_key_push(0, SCAN_F9);
    bios_key_push('z', 0x2C);
    EXPECT_EQ(getch(), -1000);
    EXPECT_LT(seconds_now(start_us), 0.5) << "no pause";
    // One key left in the BIOS buffer is the z, so the program ended while handling F9.
    EXPECT_EQ(bios_keys_waiting(), 1) << "the key after F9 is never read";
    EXPECT_FALSE(on_screen("expired"));
}

TEST_F(Watchdog, HomeTogglesTheKeyList) {
    // Home itself is not returned, so a plain key follows it to bring getch() back once the list
    // has been switched.
    bios_key_push(0, SCAN_HOME);
    bios_key_push('a', 0x1E);
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(help, 1);
    EXPECT_EQ(row_text(24, 2, 20), "[F6] Take 5 Minutes");

    bios_key_push(0, SCAN_HOME);
    bios_key_push('b', 0x30);
    EXPECT_EQ(getch(), 'b');
    EXPECT_EQ(help, 0);
    EXPECT_EQ(row_text(24, 2, 13), "Ada Lovelace");
}

TEST_F(Watchdog, OtherLocalKeysReachTheDoor) {
    // A key with character 0 is reported as 256 plus its scan code, any other as its character.
    // The D carries the same scan code as Alt+D, and its nonzero character alone keeps it from
    // dropping to DOS.
    struct row {
        uint8_t ch, scan;
        int code;
    } rows[] = {
        {0, SCAN_F8, 322},
        {0, SCAN_UP, 328},
        {'D', 0x20, 'D'}, // a plain D, not Alt+D
        {0x1B, 0x01, 27},
    };
    for (const row &r : rows) {
        bios_key_push(r.ch, r.scan);
        EXPECT_EQ(getch(), r.code);
    }
}

// F10 while the chat runs is swallowed; Alt+D on a machine without a command interpreter
// returns at once. Neither reaches the door.
TEST_F(Watchdog, ChatAndShellKeysNeverReachTheDoor) {
    // The flag is set by hand and no chat is really running; it is enough to have F10 ignored. The
    // k comes back first because both keys ahead of it were swallowed.
    chat = 1;
    bios_key_push(0, SCAN_F10);
    bios_key_push(0, SCAN_ALT_D);
    bios_key_push('k', 0x25);
    EXPECT_EQ(getch(), 'k');
    EXPECT_EQ(TDMinutesLeft, 60);
    EXPECT_EQ(chat, 1);
}

TEST_F(Watchdog, KeyPressedConsumesNothing) {
    EXPECT_EQ(TDKeyPressed(), 0);
    bios_key_push('m', 0x32);
    EXPECT_EQ(TDKeyPressed(), 1);
    // Asking a second time gives the same answer because the key is left in the buffer for
    // getch().
    EXPECT_EQ(TDKeyPressed(), 1);
    EXPECT_EQ(getch(), 'm');
    EXPECT_EQ(TDKeyPressed(), 0);
}

// ---- Time counters

TEST_F(Watchdog, TimeOnCountsWholeMinutesAcrossMidnight) {
    clock_set_local("1996-12-31T23:59:30");
    timeonh = 23;
    timeonm = 59;
    timeons = 30;
    EXPECT_EQ(TDTimeOn(), 0);
    // 59 seconds after logon is still minute 0, and 70 seconds is minute 1. Seconds count in the
    // difference, so the change of hour and day alone adds no minute.
    clock_set_local("1997-01-01T00:00:29");
    EXPECT_EQ(TDTimeOn(), 0);
    clock_set_local("1997-01-01T00:00:40");
    EXPECT_EQ(TDTimeOn(), 1);
    TDMinutesLeft = 10;
    EXPECT_EQ(TDTimeLeft(), 9);
}

TEST_F(Watchdog, TimeLeftGoesNegativeAndHoldsAtTheLimit) {
    // Five minutes after the 21:05:00 logon, 2 - 5 gives -3. From -32768 the same subtraction
    // would wrap to 32763 in 16 bits, so it is held at the lowest value.
    clock_set_local("1996-12-31T21:10:00");
    TDMinutesLeft = 2;
    EXPECT_EQ(TDTimeLeft(), -3);
    TDMinutesLeft = -32768;
    EXPECT_EQ(TDTimeLeft(), -32768) << "no wrap round to plenty of time";
}

// ---- The line editor

struct Gets : Watchdog {
    char text[81];
    std::string gets(int16_t size) {
        // The buffer is filled with a visible character first, so the string ends where it should
        // only if TDGets writes the terminator itself. The size given must not exceed the 81 bytes
        // of text.
        std::memset(text, '!', sizeof text);
        TDGets(text, size);
        return text;
    }
};

// The size includes the terminator: 4 leaves room for abc, and d, e and f are dropped. Enter is
// still obeyed on a full line and moves the cursor to the start of the next row.
TEST_F(Gets, StopsTakingCharactersAtSizeMinusOne) {
    UICursorMove(3, 1);
    push_text("abcdef\r");
    EXPECT_EQ(gets(4), "abc");
    EXPECT_EQ(row_text(3, 1, 6), "abc   ") << "ignored keys are not echoed";
    EXPECT_EQ(UICursorRow(), 4);
    EXPECT_EQ(UICursorColumn(), 1);
}

TEST_F(Gets, BackspaceAndDeleteErase) {
    UICursorMove(3, 1);
    // The literal is split because a hex escape takes in all hex digits after it, and a and c are
    // such digits. The first two keys find nothing to erase, then b and c are each typed and
    // erased, which leaves ad.
    push_text("\b\x7f"
              "ab\x7f"
              "c\bd\r");
    EXPECT_EQ(gets(10), "ad");
    EXPECT_EQ(row_text(3, 1, 4), "ad  ");
}

TEST_F(Gets, BackspaceOnAnEmptyLineSendsNothing) {
    // The dots reveal a stray erase: a backspace echoed at column 5 would blank the dot in column
    // 4.
    UIFill(3, 1, 3, 8, '.', 7);
    UICursorMove(3, 5);
    push_text("\b");
    key_at(at_s(1), '\r', 0x1C);
    EXPECT_EQ(gets(10), "");
    EXPECT_EQ(row_text(3, 1, 8), "........");
    EXPECT_EQ(UICursorRow(), 4);
}

TEST_F(Gets, FullLineStillTakesBackspaceThenMore) {
    // The x is dropped because the line is full, so the backspace removes the c and makes room for
    // the z.
    push_text("abcx\bz\r");
    EXPECT_EQ(gets(4), "abz");
}

TEST_F(Gets, ExtendedKeyIsStoredAsItsLowByte) {
    UICursorMove(3, 1);
    bios_key_push('a', 0x1E);
    // 328 is 256 + 72, and 72 is the letter H. The editor keeps one byte for each key, so the
    // arrow ends up as text.
    bios_key_push(0, SCAN_UP); // 328: low byte 'H'
    bios_key_push('\r', 0x1C);
    EXPECT_EQ(gets(10), "aH");
    EXPECT_EQ(row_text(3, 1, 2), "aH");
}

TEST_F(Gets, OtherControlCodesAreStored) {
    // The b stands in a literal of its own, or it would be read as part of the hex escape.
    push_text("a\x1b"
              "b\r");
    EXPECT_EQ(gets(10), "a\x1b"
                        "b");
}

TEST_F(Gets, SizeOneTakesNothing) {
    // One byte holds the terminator alone, so no character fits, yet Enter must still end the
    // input.
    push_text("abc\r");
    EXPECT_EQ(gets(1), "");
}

} // namespace
