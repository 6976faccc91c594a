/*
 * Makes and removes scratch directories, moves whole files as raw bytes, and builds on these the
 * node directories that tests run a door in. A node starts as a new or given directory, gets a
 * drop folder and a door.cfg holding that folder's full path, and for the sample node a DOOR.SYS
 * as well. The caller removes the directory when done.
 */
#include "tests/support/files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/dropfile.h"

std::string make_temp_dir(const char *tag) {
    std::string templ = std::filesystem::temp_directory_path().string() + "/lumrick-" + tag + "-XXXXXX";
    // mkdtemp writes the chosen name over the XXXXXX, so it needs a writable, null-ended buffer.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data()))
        return "";
    return buf.data();
}

void remove_tree(const std::string &dir) {
    std::error_code ec;
    // An empty name is what make_temp_dir returns on failure; the error code keeps remove_all from
    // throwing.
    if (!dir.empty())
        std::filesystem::remove_all(dir, ec);
}

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string dos_text(const std::string &text) {
    std::string out;
    for (char c : text) {
        // Each LF gains a CR even where one already precedes it, so the text passed in should have
        // bare LF ends.
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

void write_call_node(const std::string &dir, const char *bbs) {
    std::filesystem::create_directory(dir + "/drop");
    write_file(dir + "/door.cfg", "GAP\r\n" + dir + "/drop\r\n" + bbs + "\r\nThe Sysop\r\n0");
    std::string settings = "HELLO4.BBS\r\nDARN\r\nHECK\r\n";
    // With the three lines above this makes 21 lines, each ended by CR LF.
    for (int i = 0; i < 18; ++i)
        settings += "~\r\n";
    write_file(dir + "/lumrick.dat", settings);
}

std::string copy_sample_node(const char *tag) {
    std::string node = make_temp_dir(tag);
    std::filesystem::copy(std::string(LUMRICK_SOURCE_DIR) + "/sample/node", node,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    return node;
}

std::string remote_sample_node(const char *tag) {
    std::string node = copy_sample_node(tag);
    std::filesystem::create_directory(node + "/drop");
    write_file(node + "/door.cfg", "GAP\r\n" + node + "/drop\r\nTest BBS\r\nThe Sysop\r\n0");
    write_file(node + "/drop/DOOR.SYS", door_sys("COM1:", "38400"));
    return node;
}
