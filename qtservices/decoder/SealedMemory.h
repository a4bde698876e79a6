#pragma once
// The bytes a frame of the decoder's protocol carries (a request's file, an
// answer's pixels) travel in sealed memory: a memfd written once by its
// sender, sealed so that nobody can write, shrink or grow it any more, and
// passed over the socket with the frame's header. The receiver maps it
// read-only: nothing is copied through the socket, and memory that cannot
// shrink under a mapping cannot end the reader with SIGBUS. Header-only,
// shared by the decoder, its client and the tests' drivers.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

namespace sealedmemory {

constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

// A memfd holding the `size` bytes at `data`, sealed; -1 where the system
// refuses one. Written, never mapped here: the sender's address space (the
// decoder's is limited) holds no second copy.
inline int Sealed(const void* data, std::size_t size) {
  const int fd = memfd_create("quorvane-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  if (fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The first `size` bytes of a memory sealed as Sealed leaves it, mapped
// read-only; empty where the descriptor is no such memory or holds fewer.
class Mapping {
 public:
  Mapping() = default;
  Mapping(int fd, std::size_t size) {
    struct stat info {};
    if (fd < 0 || size == 0 || (fcntl(fd, F_GET_SEALS) & kSeals) != kSeals || fstat(fd, &info) != 0 ||
        info.st_size < 0 || static_cast<unsigned long long>(info.st_size) < size) {
      return;
    }
    // Not populated: a fault maps the pages around it, cheaper than mapping each.
    void* data = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) return;
    data_ = data;
    size_ = size;
  }
  ~Mapping() {
    if (data_) munmap(data_, size_);
  }
  Mapping(Mapping&& other) noexcept : data_(other.data_), size_(other.size_) { other.data_ = nullptr; }
  Mapping& operator=(Mapping&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  const unsigned char* data() const { return static_cast<const unsigned char*>(data_); }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// One sendmsg of `size` bytes at `data`, with `fd` (unless -1) attached to
// them; what it sent, as sendmsg answers.
inline ssize_t SendWith(int socket, const void* data, std::size_t size, int fd, int flags) {
  iovec part{const_cast<void*>(data), size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  return ::sendmsg(socket, &message, flags | MSG_NOSIGNAL);
}

// One recvmsg of at most `size` bytes into `data`; a descriptor that came
// with them goes to `*fd` while that is -1 (given), every other one is
// closed. What it read, as recvmsg answers.
inline ssize_t ReceiveWith(int socket, void* data, std::size_t size, int* fd, int flags) {
  iovec part{data, size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  // Room for a few: a sender that passes more than one loses the rest.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(socket, &message, flags | MSG_CMSG_CLOEXEC);
  if (n < 0) return n;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int received = -1;
      std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof received);
      if (fd && *fd < 0) {
        *fd = received;
      } else {
        ::close(received);
      }
    }
  }
  return n;
}

}  // namespace sealedmemory
