/* Preloaded between hidapi and the hidraw device nodes of a umockdev test bed.
 *
 * umockdev emulates sysfs, the udev properties, the uevents and the node itself, but a node it
 * emulates cannot be polled for input, and the fd it hands out does not fstat as the character
 * device that hidapi looks its strings up by. This library takes over exactly the node files:
 * opening /dev/hidrawN connects to the Unix SOCK_SEQPACKET socket $TAVRIN_HIDRAW_WIRES/hidrawN,
 * where the test serves a virtual processor, one packet per report, so read, write and poll
 * behave as on the real node. What the kernel answers itself (the report descriptor, the raw info
 * and name ioctls, fstat) is answered here from the test bed's sysfs, read through umockdev.
 *
 *   $TAVRIN_HIDRAW_WIRES/hidrawN         the processor behind the node; missing: no such node
 *   $TAVRIN_HIDRAW_WIRES/hidrawN.denied  the node exists but this user may not open it
 *
 * Every other path goes on to umockdev and the real system untouched. A report written
 * to a processor that is gone fails with ENODEV, as on the real node, instead of raising SIGPIPE.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#define MAX_FD 1024

/* Looked up by the test bed to learn that this library is in place. */
__attribute__((visibility("default"))) int tavrin_hidraw_wire_shim = 1;

/* One more than the node number behind each open fd, 0 for fds that are not ours (so that the
 * table is right before any code of this library has run). Each entry is written only by the
 * open and the close of its fd. */
static int g_node[MAX_FD];

static int (*RealOpen(void))(const char*, int, ...) {
  static int (*fn)(const char*, int, ...);
  if (fn == NULL) fn = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  return fn;
}

static int NodeOf(int fd) {
  return fd >= 0 && fd < MAX_FD ? g_node[fd] - 1 : -1;
}

/* "/dev/hidrawN" -> N, else -1. */
static int NodeNumber(const char* path) {
  static const char kPrefix[] = "/dev/hidraw";
  if (path == NULL || strncmp(path, kPrefix, sizeof kPrefix - 1) != 0) return -1;
  const char* p = path + sizeof kPrefix - 1;
  if (*p < '0' || *p > '9') return -1;
  char* end = NULL;
  const long n = strtol(p, &end, 10);
  return *end == '\0' && n < 4096 ? (int)n : -1;
}

static int Exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

/* Reads a sysfs attribute of the node (through umockdev, which owns /sys); returns its length. */
static ssize_t ReadSys(int node, const char* attr, char* buf, size_t size) {
  char path[256];
  snprintf(path, sizeof path, "/sys/class/hidraw/hidraw%d/%s", node, attr);
  const int fd = RealOpen()(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t got = 0;
  for (;;) {
    const ssize_t n = read(fd, buf + got, size - got);
    if (n <= 0) break;
    got += (size_t)n;
    if (got == size) break;
  }
  close(fd);
  return (ssize_t)got;
}

/* A line "KEY=value" of the HID device's uevent. */
static int UeventValue(int node, const char* key, char* out, size_t size) {
  char text[2048];
  const ssize_t n = ReadSys(node, "device/uevent", text, sizeof text - 1);
  if (n < 0) return 0;
  text[n] = '\0';
  const size_t keyLen = strlen(key);
  for (char* line = text; line != NULL && *line != '\0';) {
    char* next = strchr(line, '\n');
    if (next != NULL) *next++ = '\0';
    if (strncmp(line, key, keyLen) == 0 && line[keyLen] == '=') {
      snprintf(out, size, "%s", line + keyLen + 1);
      return 1;
    }
    line = next;
  }
  return 0;
}

static int OpenWire(int node, int flags) {
  const char* wires = getenv("TAVRIN_HIDRAW_WIRES");
  char path[sizeof(((struct sockaddr_un*)0)->sun_path)];
  snprintf(path, sizeof path, "%s/hidraw%d.denied", wires, node);
  if (Exists(path)) {
    errno = EACCES;
    return -1;
  }
  struct sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if ((size_t)snprintf(addr.sun_path, sizeof addr.sun_path, "%s/hidraw%d", wires, node) >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | ((flags & O_CLOEXEC) ? SOCK_CLOEXEC : 0), 0);
  if (fd < 0) return -1;
  if (connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0) {
    close(fd);
    /* No processor behind the node any more: the node is gone. */
    errno = ENOENT;
    return -1;
  }
  if (fd >= MAX_FD) {
    close(fd);
    errno = EMFILE;
    return -1;
  }
  g_node[fd] = node + 1;
  return fd;
}

/* With a wire folder set, every hidraw node is the test bed's: none of the machine's own devices
 * is ever opened by a test. */
static int Wired(int node) {
  return node >= 0 && getenv("TAVRIN_HIDRAW_WIRES") != NULL;
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  const int node = NodeNumber(path);
  if (Wired(node)) return OpenWire(node, flags);
  return RealOpen()(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  return open(path, flags, mode);
}

int close(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "close");
  if (NodeOf(fd) >= 0) g_node[fd] = 0;
  return real(fd);
}

ssize_t write(int fd, const void* buf, size_t len) {
  static ssize_t (*real)(int, const void*, size_t);
  if (real == NULL) real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (NodeOf(fd) < 0) return real(fd, buf, len);
  const ssize_t n = send(fd, buf, len, MSG_NOSIGNAL);
  if (n < 0 && (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN)) errno = ENODEV;
  return n;
}

ssize_t read(int fd, void* buf, size_t len) {
  static ssize_t (*real)(int, void*, size_t);
  if (real == NULL) real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  const ssize_t n = real(fd, buf, len);
  /* The end of the connection is the device gone; a hidraw node never reads 0 bytes. */
  if (n == 0 && len > 0 && NodeOf(fd) >= 0) {
    errno = ENODEV;
    return -1;
  }
  return n;
}

static void FillStat(int node, struct stat* st) {
  char dev[32] = {0};
  unsigned major = 0, minor = 0;
  if (ReadSys(node, "dev", dev, sizeof dev - 1) > 0) sscanf(dev, "%u:%u", &major, &minor);
  memset(st, 0, sizeof *st);
  st->st_mode = S_IFCHR | 0600;
  st->st_rdev = makedev(major, minor);
  st->st_nlink = 1;
  st->st_blksize = 4096;
}

int fstat(int fd, struct stat* st) {
  const int node = NodeOf(fd);
  if (node >= 0) {
    FillStat(node, st);
    return 0;
  }
  static int (*real)(int, struct stat*);
  if (real == NULL) real = (int (*)(int, struct stat*))dlsym(RTLD_NEXT, "fstat");
  return real(fd, st);
}

int fstat64(int fd, struct stat64* st) {
  if (NodeOf(fd) >= 0) return fstat(fd, (struct stat*)st);
  static int (*real)(int, struct stat64*);
  if (real == NULL) real = (int (*)(int, struct stat64*))dlsym(RTLD_NEXT, "fstat64");
  return real(fd, st);
}

static int CopyString(const char* text, void* arg, size_t size) {
  const size_t len = strlen(text) + 1;
  const size_t n = len < size ? len : size;
  memcpy(arg, text, n);
  return (int)n;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  const int node = NodeOf(fd);
  if (node < 0) {
    static int (*real)(int, unsigned long, ...);
    if (real == NULL) real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    return real(fd, request, arg);
  }
  char desc[HID_MAX_DESCRIPTOR_SIZE];
  if (request == HIDIOCGRDESCSIZE) {
    const ssize_t n = ReadSys(node, "device/report_descriptor", desc, sizeof desc);
    if (n < 0) {
      errno = EIO;
      return -1;
    }
    *(int*)arg = (int)n;
    return 0;
  }
  if (request == HIDIOCGRDESC) {
    struct hidraw_report_descriptor* rd = (struct hidraw_report_descriptor*)arg;
    const ssize_t n = ReadSys(node, "device/report_descriptor", desc, sizeof desc);
    if (n < 0 || rd->size > (unsigned)n) {
      errno = EINVAL;
      return -1;
    }
    memcpy(rd->value, desc, rd->size);
    return 0;
  }
  if (request == HIDIOCGRAWINFO) {
    char id[64];
    unsigned bus = 0, vendor = 0, product = 0;
    if (!UeventValue(node, "HID_ID", id, sizeof id) || sscanf(id, "%x:%x:%x", &bus, &vendor, &product) != 3) {
      errno = EIO;
      return -1;
    }
    struct hidraw_devinfo* info = (struct hidraw_devinfo*)arg;
    info->bustype = (__u32)bus;
    info->vendor = (__s16)vendor;
    info->product = (__s16)product;
    return 0;
  }
  if (_IOC_TYPE(request) == 'H' && _IOC_NR(request) == _IOC_NR(HIDIOCGRAWNAME(0))) {
    char name[256] = "";
    UeventValue(node, "HID_NAME", name, sizeof name);
    return CopyString(name, arg, _IOC_SIZE(request));
  }
  if (_IOC_TYPE(request) == 'H' && _IOC_NR(request) == _IOC_NR(HIDIOCGRAWPHYS(0))) {
    return CopyString("", arg, _IOC_SIZE(request));
  }
  /* Feature and input reports are not part of this device's protocol. */
  errno = EINVAL;
  return -1;
}
