// Host files as DOS's files and standard streams stand on them: descriptors opened without
// blocking, a replacing write's temporary beside its file, a write over old bytes that the
// ending signals can't cut short, names found without regard to case. Failures come back as
// error numbers (errno values); the DOS layer decides what the program and the sysop are told.
#ifndef PC_HOST_HOST_FILE_H
#define PC_HOST_HOST_FILE_H

#include <cstddef>
#include <string>
#include <vector>

// What stands at a path.
enum host_file_type {
    HOST_FILE_NONE, // nothing (or nothing that can be looked at)
    HOST_FILE_REGULAR,
    HOST_FILE_DIRECTORY,
    HOST_FILE_CHAR_DEVICE,
    HOST_FILE_BLOCK_DEVICE,
    HOST_FILE_FIFO,
    HOST_FILE_SOCKET,
    HOST_FILE_OTHER
};

enum host_file_access {
    HOST_FILE_READ,   // an existing file, for reading
    HOST_FILE_WRITE,  // an existing file, for writing from its start, nothing cut
    HOST_FILE_APPEND, // for writing at its end, made (mode 0666 less the umask) when missing
};

// Opens path without blocking (a FIFO in the file's place would wait for ever) and takes a
// regular file only, or a character device as well when device_ok; the descriptor is then
// blocking. -1 with errno set; something else in the file's place gives errno ENXIO and its
// type in *refused, which is HOST_FILE_NONE otherwise.
int host_file_open(const std::string &path, host_file_access how, bool device_ok, host_file_type *refused);
// One read, repeated when a signal cuts it: the bytes read, 0 at the end, -1 with errno.
long host_file_read(int fd, void *buf, size_t n);
// One write: the bytes written, or -1 with errno (EINTR included).
long host_file_write(int fd, const void *buf, size_t n);
// 0, or the error number.
int host_file_sync(int fd);
int host_file_close(int fd);
int host_file_rename(const std::string &from, const std::string &to);
void host_file_remove(const std::string &path);

// What stands at path (links followed), and its permission bits in *mode when given.
host_file_type host_file_stat(const std::string &path, unsigned *mode = nullptr);
bool host_file_exists(const std::string &path);
// 0 when path may be written, else the error number.
int host_file_check_writable(const std::string &path);
// The path with every link and "." or ".." resolved; false when it can't be (it is missing).
bool host_file_real_path(const std::string &path, std::string *real);
bool host_file_working_dir(std::string *dir);
int host_file_change_dir(const std::string &dir); // 0, or the error number

// The entry of dir named name with ASCII letters of any case: the exact name when it exists,
// otherwise the first match in byte order, so that the choice does not depend on the
// directory's order. False when there is none (or dir can't be listed).
bool host_file_find_any_case(const std::string &dir, const std::string &name, std::string *found);

// ---- Replacing a file whole ----

// Where a write replacing path goes: the file itself, a symbolic link followed so that the
// link stays (*real), with its type and permission bits (*mode). Nothing there gives
// HOST_FILE_NONE with path itself and the mode of a new file (0666 less the umask); a link to
// nothing counts as a regular file of that mode, which the writable check then refuses.
host_file_type host_file_target(const std::string &path, std::string *real, unsigned *mode);
// Removes the temporaries that killed programs left beside target (host_remove_stale_temps);
// gives the paths removed.
std::vector<std::string> host_file_remove_stale(const std::string &target);
// Makes the temporary beside target (host_temp_path) new and gives it mode; its path in *temp.
// One already there of this process's number is an earlier process's, killed, and is taken
// over, unless in_use says the program has it open (the same file replaced twice at once:
// errno EBUSY, the first one stands). -1 with errno set.
int host_file_open_beside(const std::string &target, unsigned mode, bool (*in_use)(const std::string &temp),
                          std::string *temp);
// Reserves size bytes for fd: 0, or the error number (ENOSPC on a full disk).
int host_file_reserve(int fd, size_t size);
// Writes data over fd's old bytes from the start, cuts it to size and syncs it, with the
// ending signals (SIGTERM, SIGINT, SIGHUP) held off this thread meanwhile so that they can't
// cut the write short; the back-end threads block every signal, so none is taken elsewhere.
// 0, or the error number.
int host_file_write_whole(int fd, const char *data, size_t size);

// ---- The standard streams ----

bool host_file_is_terminal(int fd);
// Waits up to timeout_ms for fd to have input, then reads once: the bytes read, 0 at its end,
// -1 with errno on an error, HOST_FILE_AGAIN when nothing came (a timeout or a signal).
#define HOST_FILE_AGAIN (-2)
long host_file_read_waiting(int fd, char *buf, size_t size, int timeout_ms);

#endif
