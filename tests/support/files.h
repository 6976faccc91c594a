// Scratch directories and whole files for tests and benchmarks.
#ifndef TESTS_SUPPORT_FILES_H
#define TESTS_SUPPORT_FILES_H

#include <string>

// A new empty directory under the system's temporary directory, removed by remove_tree;
// empty when it could not be made.
std::string make_temp_dir(const char *tag);
void remove_tree(const std::string &dir);
void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path); // empty when it does not exist
bool file_exists(const std::string &path);
// "a\nb" -> "a\r\nb": the DOS form of a text
std::string dos_text(const std::string &text);

// A node for a remote call in dir: the folder dir/drop, door.cfg naming it for the BBS named,
// and lumrick.dat with the display file HELLO4.BBS and the words DARN and HECK filtered.
// The drop file itself is the caller's to write.
void write_call_node(const std::string &dir, const char *bbs);
// A scratch copy of the bundled sample node.
std::string copy_sample_node(const char *tag);
// The same, ready for a remote call: door.cfg names its folder drop for "Test BBS", and
// drop/DOOR.SYS names COM1 at 38400.
std::string remote_sample_node(const char *tag);

#endif
