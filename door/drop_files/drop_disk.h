// The drop files on disk: names found without regard to case (a BBS may write
// door.sys or DOOR.SYS), whole-file reads, and the write-back that replaces a
// file in one step so it is never left half written.
#pragma once

#include <time.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct DropDiskFile {
  std::string path;  // directory joined with the name as it is on disk
  timespec mtime{};
};

// |directory| joined with |name| by "/" ("" or "." alone give |name|).
std::string drop_join(std::string_view directory, std::string_view name);
// The directory part of |path| ("." when it has none).
std::string drop_directory_of(std::string_view path);

// One scan of |directory|: for each of |names|, the regular file that can be
// opened for reading whose name equals it without regard to case (the newest
// when several spellings exist). Nothing for a directory that cannot be read.
std::vector<std::optional<DropDiskFile>> drop_find_files(
    const std::string& directory, std::span<const std::string> names);

// |path| when it is a regular file that can be opened for reading; otherwise
// its last part looked up without regard to case in its directory.
std::optional<DropDiskFile> drop_find_path(const std::string& path);

// Reads all of |path| (at most |limit| bytes). False with |*err| on any error,
// or when the file is larger than |limit|.
bool drop_read_file(const std::string& path, std::string* bytes,
                    std::string* err, std::size_t limit = 1 << 20);

// Replaces |path| with |bytes|; a |path| that is a symbolic link or not a
// regular file is refused and left as it is. The replacement is
// a new file ".<name>.XXXXXX" beside it with the old one's permissions,
// flushed to disk, then renamed over it. On any failure the old file is left
// as it was and no new file remains. Leftovers of that naming from a run
// killed during its write-back are removed first (drop_remove_leftovers).
// False with |*err|.
bool drop_replace_file(const std::string& path, std::string_view bytes,
                       std::string* err);

// The new file of a write-back: "." + |base| + "." + six letters or digits
// (mkstemp's XXXXXX).
bool drop_is_leftover_name(std::string_view name, std::string_view base);

// How old a write-back's new file must be before a later run takes it for
// a leftover: a live write-back holds one for well under a second.
constexpr time_t drop_leftover_age_seconds = 300;

// Removes, in |directory|, the regular files of the write-back naming for
// |base| that belong to this user and were last changed more than
// drop_leftover_age_seconds before |now|. Returns how many went.
int drop_remove_leftovers(const std::string& directory, std::string_view base,
                          time_t now);
