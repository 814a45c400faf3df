// MappedFile: mmap for regular files beyond 64 KiB, a plain read for the
// others and for everything else.
#include "tools/news/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/fd.h"

MappedFile::~MappedFile() {
  if (mapped_) munmap(const_cast<unsigned char*>(data_), size_);
}

bool MappedFile::read_regular(int fd, std::size_t size, const std::string& path,
                              std::string* err) {
  // The |size| bytes fstat gave, as a mapping would hold them, straight into
  // the copy.
  copy_.resize(size);
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, copy_.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = "cannot read " + path + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;  // it shrank
    got += std::size_t(n);
  }
  close(fd);
  copy_.resize(got);
  data_ = reinterpret_cast<const unsigned char*>(copy_.data());
  size_ = copy_.size();
  return true;
}

bool MappedFile::open(const std::string& path, std::string* err) {
  int fd = path == "-" ? dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    *err = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    *err = "cannot read " + path + ": it is a directory";
    return false;
  }
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
  // A small file is read: mapping it costs more than reading it.
  if (regular && st.st_size > 65536) {
    void* p = mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE,
                   fd, 0);
    if (p != MAP_FAILED) {
      close(fd);
      madvise(p, std::size_t(st.st_size), MADV_SEQUENTIAL);
      data_ = static_cast<const unsigned char*>(p);
      size_ = std::size_t(st.st_size);
      mapped_ = true;
      return true;
    }
  }
  if (regular) return read_regular(fd, std::size_t(st.st_size), path, err);
  return read_stream(fd, path, err);
}

[[gnu::noinline]] bool MappedFile::read_stream(int fd, const std::string& path,
                                              std::string* err) {
  if (!os_read_all(fd, &copy_)) {
    *err = "cannot read " + path + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  close(fd);
  data_ = reinterpret_cast<const unsigned char*>(copy_.data());
  size_ = copy_.size();
  return true;
}
