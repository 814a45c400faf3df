// A whole input file as bytes in memory: mapped when it is a regular file,
// read in otherwise (a pipe, a terminal). Used for data and .Z files.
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
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  std::string copy_;  // the bytes when the file could not be mapped
};
