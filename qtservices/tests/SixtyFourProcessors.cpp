// Preloaded into a program, it reports 64 processors online: what a large
// machine's programs see (Qt's thread pool sizes itself by it).
#include <dlfcn.h>
#include <unistd.h>

extern "C" long sysconf(int name) {
  if (name == _SC_NPROCESSORS_ONLN || name == _SC_NPROCESSORS_CONF) return 64;
  using Sysconf = long (*)(int);
  static const Sysconf next = reinterpret_cast<Sysconf>(dlsym(RTLD_NEXT, "sysconf"));
  return next ? next(name) : -1;
}
