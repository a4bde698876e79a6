#pragma once
// The bytes a frame of the decoder's protocol carries (a request's file, an
// answer's pixels) travel through a pipe of their own, whose reading end is
// passed over the socket with the frame's header, and the receiver reads
// them once into memory of its own: nothing can change what it then holds,
// and no mapping of the other's memory can end it with SIGBUS. The decoder
// splices its pixels in where they lie (vmsplice: the pipe holds their
// pages, nothing is copied on its side) and leaves those pages as they are
// until the client has closed its end. The client splices its file in from
// a copy in a mapping of its own (Copy), unmapped once sent: a pipe that
// held pages of the client's heap would show whoever holds its reading end
// (tee copies what a pipe holds, pages and all) whatever the client later
// keeps at those addresses.
// Header-only, shared by the decoder, its client and the tests' drivers.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace pipedbytes {

// A pipe for `bytes`, both ends close-on-exec and blocking: its reading end
// goes to the other process, whose file description it then shares. As
// large as the bytes, up to the most the system gives a user's pipe without
// asking (1 MB), so that fewer turns move them; a smaller one serves too.
inline bool Open(int ends[2], std::size_t bytes) {
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  constexpr std::size_t kDefault = 64 << 10;
  constexpr std::size_t kLargest = 1 << 20;
  if (bytes > kDefault) fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(std::min(bytes, kLargest)));
  return true;
}

// One vmsplice of at most `size` bytes at `data` into the pipe `fd`,
// waiting while it is full unless told not to; what it moved, as write
// answers. The pipe holds those pages till they are read: they are to stay
// as they are till then, and to hold nothing else ever after.
inline ssize_t Splice(int fd, const void* data, std::size_t size, bool wait = true) {
  iovec part{const_cast<void*>(data), size};
  return ::vmsplice(fd, &part, 1, wait ? 0u : SPLICE_F_NONBLOCK);
}

// `size` bytes copied into a mapping of their own, unmapped when this goes:
// the pages a pipe they are spliced into holds then hold these bytes only,
// whoever copies them and whenever they are read. Asked for in huge pages
// where the system gives them (a large file: fewer faults).
class Copy {
 public:
  Copy(const void* data, std::size_t size) : size_(size) {
    if (size == 0) return;
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return;
    ::madvise(at, size, MADV_HUGEPAGE);
    std::memcpy(at, data, size);
    data_ = at;
  }
  ~Copy() {
    if (data_) ::munmap(data_, size_);
  }
  Copy(const Copy&) = delete;
  Copy& operator=(const Copy&) = delete;
  void* data() const { return data_; }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

// Moves all `size` bytes between memory at `data` and the pipe's end `fd`
// (one that blocks not, for reading): splices them in (`in`: from a Copy),
// or reads them out. `wait()` tells how many milliseconds the next look may wait, or
// below 0 that the move is to stop; anything readable on `channel` (unless
// -1: the other side's answer, or its end) stops it too. Whether all were
// moved.
template <typename Wait>
bool MoveAll(int fd, bool in, void* data, std::size_t size, int channel, Wait wait) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const long long ms = wait();
    if (ms < 0) return false;
    pollfd ready[2] = {{fd, static_cast<short>(in ? POLLOUT : POLLIN), 0}, {channel, POLLIN, 0}};
    const int n = ::poll(ready, channel >= 0 ? 2 : 1, static_cast<int>(ms));
    if (n < 0 && errno != EINTR) return false;
    if (n <= 0) continue;
    if (channel >= 0 && ready[1].revents != 0) return false;
    const ssize_t moved = in ? Splice(fd, at, size, false) : ::read(fd, at, size);
    if (moved < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (moved <= 0) return false;
    at += moved;
    size -= static_cast<std::size_t>(moved);
  }
  return true;
}

// All `size` bytes the other side passed the pipe `fd` for, read into
// `data` (`wait` as MoveAll's); false where `fd` is no pipe or holds fewer.
template <typename Wait>
bool Receive(int fd, void* data, std::size_t size, Wait wait) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode) || fcntl(fd, F_SETFL, O_NONBLOCK) != 0) return false;
  return MoveAll(fd, false, data, size, -1, wait);
}

// Whether the pipe whose end is `fd` holds nothing unread.
inline bool Emptied(int fd) {
  int unread = -1;
  return ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;
}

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

}  // namespace pipedbytes
