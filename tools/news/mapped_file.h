// A whole input file as bytes in memory: mapped when it is a regular file of
// more than 64 KiB, read in otherwise (a small file, a pipe, a terminal).
// Used for data and .Z files.
#pragma once

#include <cstddef>
#include <span>
#include <string>

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Opens |path| ("-" is standard input). False with |err| naming the file
  // and the system's reason.
  bool open(const std::string& path, std::string* err);

  std::span<const unsigned char> bytes() const { return {data_, size_}; }

 private:
  // Reads the |size| bytes of the regular file |fd| (named |path|) into the
  // copy and closes it.
  bool read_regular(int fd, std::size_t size, const std::string& path,
                    std::string* err);
  // Reads |fd| to its end into the copy through a buffer of its own (apart
  // from open, whose frame then stays small) and closes it.
  bool read_stream(int fd, const std::string& path, std::string* err);

  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  std::string copy_;  // the bytes when the file could not be mapped
};
