// The one table of the machine settings, and every list of them held to it: the README's
// table row for row, the man pages' entries, and --help's lines.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pc/base/settings.h"
#include "pc/cli.h"

namespace {

// Holds the README, three man pages and the help lines to pc_setting_table, so that a setting
// added, renamed or reordered there fails here until the texts follow. The documents are read from
// the source tree as plain lines, cut down to the section that matters and compared with what the
// table yields. Order counts for the README and for lumgate's page; the utilities' pages need only
// name each setting somewhere in their ENVIRONMENT section.
std::string source_file(const char *name) {
    std::ifstream in(std::string(LUMRICK_SOURCE_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << name;
    return text.str();
}

// A newline at the very end of the text adds no empty last line.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// For a setting with a single name this is the same as its first name.
std::string last_name(const pc_setting_info &info) {
    return settings_name(info, settings_name_count(info) - 1);
}

// The lines of a man page's section, from its .SH line to the next.
std::vector<std::string> man_section(const std::string &page, const std::string &section) {
    std::vector<std::string> all = lines_of(source_file(page.c_str())), out;
    bool in = false;
    for (const std::string &line : all) {
        // Headings are tested first, so they never land in the result, and the next heading of any
        // name switches the copying off.
        if (line.rfind(".SH ", 0) == 0)
            in = line == ".SH " + section;
        else if (in)
            out.push_back(line);
    }
    EXPECT_FALSE(out.empty()) << page << " has no " << section;
    return out;
}

// The setting names on a line: PC_ and the capitals, digits and underscores after it, not
// ending in an underscore (".BR PC_DRIVE_ *" names PC_DRIVE).
std::vector<std::string> setting_names_in(const std::string &line) {
    std::vector<std::string> names;
    for (size_t at = line.find("PC_"); at != std::string::npos; at = line.find("PC_", at + 1)) {
        size_t end = at + 3;
        while (end < line.size() && ((line[end] >= 'A' && line[end] <= 'Z') ||
                                     (line[end] >= '0' && line[end] <= '9') || line[end] == '_'))
            end++;
        // Trimming stops at the prefix. PC_DRIVE_ is nine characters long and loses one, which
        // leaves PC_DRIVE.
        while (end > at + 3 && line[end - 1] == '_')
            end--;
        // A bare PC_ with nothing after it is no name.
        if (end > at + 3)
            names.push_back(line.substr(at, end - at));
        // The loop adds one, so the search goes on right behind this name and a PC_ inside it is
        // not taken a second time.
        at = end - 1;
    }
    return names;
}

TEST(SettingsTable, TheReadmesTableIsTheTable) {
    std::string expected;
    for (int i = 0; i < pc_setting_count; ++i) {
        const pc_setting_info &info = pc_setting_table[i];
        std::string names = "`" + settings_name(info, 0) + "`";
        if (settings_name_count(info) > 1)
            names += "..`" + last_name(info) + "`";
        // The row must match the README byte for byte, spaces around the bars included.
        expected += "| " + names + " | " + info.takes + " | " + info.default_text + " |\n";
    }
    std::vector<std::string> readme = lines_of(source_file("README.md"));
    std::string found;
    // The heading opens the section and the header row opens the table. The header and the dashed
    // rule are tested before the general row, which keeps them out of the comparison; the first
    // line after the table without a leading bar ends the search.
    bool section = false, table = false;
    for (const std::string &line : readme) {
        if (line.rfind("## ", 0) == 0)
            section = line == "## Machine settings";
        else if (section && line.rfind("| Setting |", 0) == 0)
            table = true;
        else if (table && line.rfind("|---", 0) == 0)
            continue;
        else if (table && line.rfind("|", 0) == 0)
            found += line + "\n";
        else if (table)
            break;
    }
    EXPECT_EQ(expected, found) << "the README's table of machine settings, as the table in pc/settings.cpp "
                                  "gives it, is above";
}

TEST(SettingsTable, TheDoorsManPageHasAnEntryForEachInOrder) {
    std::vector<std::string> section = man_section("man/lumgate.1", "ENVIRONMENT");
    // An entry: a .TP whose tag names settings; its text runs to the next such entry.
    std::vector<std::vector<std::string>> tags;
    std::vector<std::string> texts;
    for (size_t i = 0; i < section.size(); ++i) {
        // The index test keeps the first line from looking at the one before it.
        std::vector<std::string> names =
            i > 0 && section[i - 1] == ".TP" ? setting_names_in(section[i]) : std::vector<std::string>();
        // A .TP tag without setting names starts no entry: it is added to the text of the entry
        // before it, or dropped if there is none yet.
        if (!names.empty()) {
            tags.push_back(names);
            texts.emplace_back();
        } else if (!texts.empty()) {
            texts.back() += section[i] + "\n";
        }
    }
    // Fatal on a mismatch, because the loop below uses the table's index for tags and texts.
    ASSERT_EQ((size_t)pc_setting_count, tags.size()) << "entries for settings in man/lumgate.1";
    for (int i = 0; i < pc_setting_count; ++i) {
        const pc_setting_info &info = pc_setting_table[i];
        // Only the ends of a range are compared, since a tag may name just the first and the last.
        EXPECT_EQ(settings_name(info, 0), tags[i].front()) << "entry " << i + 1;
        EXPECT_EQ(last_name(info), tags[i].back()) << "entry " << i + 1;
        EXPECT_NE(std::string::npos, texts[i].find("Default:")) << info.name;
        // A default that is one word of code is written as the man page writes code.
        std::string d = info.default_text;
        // A default of none in backquotes must appear as .BR none . on the line after Default:.
        // Defaults with a space in them are left to the looser check above.
        if (d.size() > 2 && d.front() == '`' && d.back() == '`' && d.find(' ') == std::string::npos) {
            EXPECT_NE(std::string::npos, texts[i].find("Default:\n.BR " + d.substr(1, d.size() - 2) + " ."))
                << info.name << ": " << texts[i];
        }
    }
}

TEST(SettingsTable, TheUtilitiesManPagesNameEverySetting) {
    for (const char *page : {"man/lumrset.1", "man/lumcheck.1"}) {
        std::set<std::string> named;
        for (const std::string &line : man_section(page, "ENVIRONMENT"))
            for (const std::string &name : setting_names_in(line))
                named.insert(name);
        for (int i = 0; i < pc_setting_count; ++i)
            EXPECT_EQ(1u, named.count(settings_name(pc_setting_table[i], 0)))
                << page << " does not name " << settings_name(pc_setting_table[i], 0);
    }
}

TEST(SettingsTable, EachHelpLineFitsEightyColumns) {
    for (int i = 0; i < pc_setting_count; ++i) {
        std::string line = pc_cli_setting_line(pc_setting_table[i]);
        EXPECT_LE(line.size(), 80u) << line;
        // Position 0 means that the line begins with the indent and the name, not just that it
        // contains them.
        EXPECT_EQ(0u, line.find("  " + settings_name(pc_setting_table[i], 0))) << line;
    }
}

} // namespace
