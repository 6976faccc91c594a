// The door's decisions without I/O: the word filter, the colour and menu keys, the cleaning
// of what goes into the shared quote.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "door/clean.h"
#include "door/menu.h"
#include "door/quote.h"
#include "door/settings.h"

namespace {

struct words {
    char table[PROFANITY_WORDS][PROFANITY_SIZE] = {};
};

// LUMRSET's form: DARN, then every slot without a word written as "~".
words lumrset_words() {
    words w;
    std::snprintf(w.table[0], PROFANITY_SIZE, "DARN");
    for (int i = 1; i < PROFANITY_WORDS; ++i)
        std::snprintf(w.table[i], PROFANITY_SIZE, "~");
    return w;
}

// A settings file that ended after DARN: the other slots are empty.
words short_words() {
    words w;
    std::snprintf(w.table[0], PROFANITY_SIZE, "DARN");
    return w;
}

struct filter_case {
    const char *line;
    bool short_table;
    int expect; // index of the entry matched, -1 when the line passes
};

TEST(DoorFilter, TableOfCases) {
    const filter_case cases[] = {
        {"Darn it.", false, 0},
        {"darn", false, 0},
        {"DaRn,you", false, 0},
        {"well-darn", false, 0},
        {"what!darn?", false, 0},
        {"darned", false, -1},
        {"darn;", false, -1},
        {"darn:", false, -1},
        {"\tdarn", false, -1}, // a tab belongs to the word
        {"undarn", false, -1},
        {"Hello, world", false, -1}, // the empty word after the comma matches nothing
        {"a ~ b", false, 1},         // "~" standing alone matches a slot without a word
        {"a~b", false, -1},
        {"~", false, 1},
        // A settings file that ended early leaves empty entries, which every empty word meets.
        {"Hi.", true, 1},
        {"Hi", true, -1},
        {"Hello, world", true, 1},
        {"a  b", true, 1},
        {"darn it", true, 0}, // entry 0 is compared first
    };
    const words lumrset = lumrset_words();
    const words cut = short_words();
    for (const filter_case &c : cases) {
        const words &w = c.short_table ? cut : lumrset;
        EXPECT_EQ(quote_filter(c.line, w.table, PROFANITY_WORDS), c.expect)
            << '"' << c.line << '"' << (c.short_table ? " (short table)" : "");
    }
}

TEST(DoorFilter, WordLongerThanAnyEntryNeverMatches) {
    words w;
    std::snprintf(w.table[0], PROFANITY_SIZE, "%s", std::string(24, 'A').c_str());
    EXPECT_EQ(quote_filter(std::string(24, 'a').c_str(), w.table, 1), 0);
    EXPECT_EQ(quote_filter(std::string(200, 'a').c_str(), w.table, 1), -1);
}

TEST(DoorKeys, ColourOfKey) {
    const struct {
        int16_t key;
        int16_t colour;
    } cases[] = {
        {'a', 1},  {'A', 1},  {'o', 15}, {'O', 15},  {'n', 14}, {'i', 9},
        {'z', 13}, {'p', 13}, {'1', 13}, {'\r', 13}, {'@', 13},
    };
    for (const auto &c : cases)
        EXPECT_EQ(quote_color_of_key(c.key), c.colour) << "key " << c.key;
}

TEST(DoorKeys, MenuChoice) {
    const struct {
        int16_t key;
        int16_t choice;
    } cases[] = {
        {'c', MENU_CREATE}, {'C', MENU_CREATE},  {'v', MENU_VIEW},     {'V', MENU_VIEW},     {'q', MENU_QUIT},
        {'Q', MENU_QUIT},   {'x', MENU_INVALID}, {'\r', MENU_INVALID}, {0xC3, MENU_INVALID},
    };
    for (const auto &c : cases)
        EXPECT_EQ(menu_choice(c.key), c.choice) << "key " << c.key;
}

TEST(DoorClean, WhatReachesOtherCallers) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"Plain words, kept.", "Plain words, kept."},
        {"\x1b[2J\x1b[5mHi", "[2J[5mHi"}, // no escape sequences for later callers
        {"one\ntwo", "one"},              // cut at the line feed first
        {"\x01\x07\x08\t\r\x7f", ""},
        {"caf\xe9 \xb0\xb1", "caf\xe9 \xb0\xb1"}, // the upper half of the character set stays
        {"~", "~"},
        {"", ""},
        // "@" stays where it opens no display code
        {"ann@example.com", "ann@example.com"},
        {"Ann@Home", "Ann@Home"},
        {"@", "@"},
        {"da@rn", "da@rn"},
        {"meet @ 5 @ the pub", "meet @ 5 @ the pub"},
        {"@@ and @ @", "@@ and @ @"},
        {"ann@example.com, bob@example.org", "ann@example.com, bob@example.org"},
        // a code loses its opening "@", and a closing "@" can open the next one
        {"@CLS@hi", "CLS@hi"},
        {"@0E@red", "0E@red"},
        {"@USER_NAME:20@", "USER_NAME:20@"},
        {"@NAME-L20@", "NAME-L20@"},
        {"@INCLUDE:X.TXT@", "INCLUDE:X.TXT@"},
        {"@-@ and @.@", "-@ and .@"},
        {"ann@ex.com|bob@ex.org", "annex.combob@ex.org"}, // "@ex.com|bob@", then "|bo"
        {"@CLS@hello@PAUSE@", "CLShelloPAUSE@"},
        {"@@CLS@", "CLS@"},
        {"@@@X@@", "X@@"},
        {"\x1b@CLS@", "CLS@"}, // codes are looked for after the control bytes are gone
        {"@\x07"
         "CLS@",
         "CLS@"},
        // pipe codes lose their "|": colours, and commands of letters or "#" in any case
        {"|12red", "12red"},
        {"||12", "12"},
        {"|123", "123"},
        {"|CL|PA|#1|cl|p#|##", "CLPA#1clp###"},
        {"a|b", "a|b"},
        {"a|b |1 |x- |", "a|b |1 |x- |"},
        {"a|b |1x |", "a|b 1x |"},
        {"@A|12@", "A12@"}, // a broken pipe colour may close an "@" code
    };
    for (const auto &c : cases) {
        char text[QUOTE_SIZE];
        std::snprintf(text, sizeof text, "%s", c.in);
        clean_text(text);
        EXPECT_STREQ(text, c.out) << "from \"" << c.in << '"';
    }
}

} // namespace
