/*
 * Follows hidraw nodes through a udev monitor and tells the sink when one with the wanted vendor
 * and product id comes or goes. Start prepares the monitor, a table of the nodes already present
 * and a wake pipe, then hands the udev objects and the table to a thread running Loop. Loop sleeps
 * in poll on the monitor and the pipe, and Stop ends it by writing to the pipe. With
 * TAVRIN_NO_UDEV defined, Start logs a line and returns false, and Stop and Loop do nothing.
 */
#include "platform/UdevHotPlugMonitor.h"

#include <fcntl.h>
#ifndef TAVRIN_NO_UDEV
#include <libudev.h>
#endif
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/DebugLog.h"

namespace platform {

UdevHotPlugMonitor::UdevHotPlugMonitor(uint16_t vendorId, uint16_t productId)
    : mVendorId(vendorId), mProductId(productId) {}

UdevHotPlugMonitor::~UdevHotPlugMonitor() {
  Stop();
}

bool UdevHotPlugMonitor::MatchesHidId(const char* hidId, uint16_t vendorId, uint16_t productId) {
  if (hidId == nullptr) return false;
  unsigned bus = 0, vendor = 0, product = 0;
  // The fields are padded hexadecimal, so they are compared as numbers: "0003:00000483:00005750"
  // yields vendor 0x483 and product 0x5750. The bus has to parse but is not compared.
  if (std::sscanf(hidId, "%x:%x:%x", &bus, &vendor, &product) != 3) return false;
  return vendor == vendorId && product == productId;
}

#ifdef TAVRIN_NO_UDEV
bool UdevHotPlugMonitor::Start(Sink) {
  DebugLogA("hot-plug: built without udev, plugging in and out is not followed\n");
  return false;
}
void UdevHotPlugMonitor::Stop() {}
void UdevHotPlugMonitor::Loop(std::stop_token, Sink, udev*, udev_monitor*, Known) {}
#else
namespace {

bool IsProcessor(udev_device* dev, uint16_t vendorId, uint16_t productId) {
  // HID_ID belongs to the hid parent of the hidraw node. libudev ties that parent to dev, so it is
  // not unreferenced here.
  udev_device* hid = udev_device_get_parent_with_subsystem_devtype(dev, "hid", nullptr);
  return hid != nullptr &&
         UdevHotPlugMonitor::MatchesHidId(udev_device_get_property_value(hid, "HID_ID"), vendorId, productId);
}

}  // namespace

bool UdevHotPlugMonitor::Start(Sink sink) {
  std::lock_guard lock(mMutex);
  // A second Start while a thread is held keeps the first sink and drops the new one.
  if (mThread.joinable()) return true;
  udev* u = udev_new();
  if (u == nullptr) {
    DebugLogA("hot-plug: no udev on this machine, plugging in and out is not followed\n");
    return false;
  }
  // Listening starts here, before the nodes present are listed: a processor plugged in from now
  // on is told, whether it came before or after the listing.
  udev_monitor* mon = udev_monitor_new_from_netlink(u, "udev");
  if (mon == nullptr || udev_monitor_filter_add_match_subsystem_devtype(mon, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(mon) < 0) {
    DebugLogA("hot-plug: the udev monitor could not be set up, plugging in and out is not followed\n");
    if (mon != nullptr) udev_monitor_unref(mon);
    udev_unref(u);
    return false;
  }
  // A removed device has no parent left to ask, so what each node was is remembered on arrival;
  // nodes present before the monitor started can only be told apart now.
  Known ours;
  if (udev_enumerate* en = udev_enumerate_new(u)) {
    udev_enumerate_add_match_subsystem(en, "hidraw");
    udev_enumerate_scan_devices(en);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(en)) {
      if (udev_device* dev = udev_device_new_from_syspath(u, udev_list_entry_get_name(entry))) {
        // The map copies the name, because node points into dev, which is released next.
        if (const char* node = udev_device_get_devnode(dev)) ours[node] = IsProcessor(dev, mVendorId, mProductId);
        udev_device_unref(dev);
      }
    }
    udev_enumerate_unref(en);
  }
  if (::pipe2(mWake, O_CLOEXEC | O_NONBLOCK) != 0) {
    DebugLogA("hot-plug: no wake pipe, plugging in and out is not followed\n");
    udev_monitor_unref(mon);
    udev_unref(u);
    return false;
  }
  // From here on the thread owns u and mon; Loop releases both when it ends.
  mThread = std::jthread([this, sink = std::move(sink), u, mon, ours = std::move(ours)](std::stop_token stop) mutable {
    Loop(stop, std::move(sink), u, mon, std::move(ours));
  });
  return true;
}

// Must not be called from the sink, which runs on the very thread that is joined here.
void UdevHotPlugMonitor::Stop() {
  std::lock_guard lock(mMutex);
  if (mThread.joinable()) {
    mThread.request_stop();
    const char byte = 1;
    // The stop request alone would not end a poll without a timeout; this byte makes the pipe
    // readable.
    [[maybe_unused]] const ssize_t n = ::write(mWake[1], &byte, 1);
    mThread.join();
  }
  // Closed only after the join, so Loop cannot poll a descriptor that is already closed. The -1
  // lets Stop run again, as it does in the destructor.
  for (int& fd : mWake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void UdevHotPlugMonitor::Loop(std::stop_token stop, Sink sink, udev* u, udev_monitor* mon, Known ours) {
  DebugLogA("hot-plug monitor start\n");
  pollfd fds[2] = {{udev_monitor_get_fd(mon), POLLIN, 0}, {mWake[0], POLLIN, 0}};
  while (!stop.stop_requested()) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The pipe is looked at first, so a stop wins over device events still waiting.
    if ((fds[1].revents & POLLIN) != 0) break;
    if ((fds[0].revents & POLLIN) == 0) continue;
    udev_device* dev = udev_monitor_receive_device(mon);
    if (dev == nullptr) continue;
    const char* action = udev_device_get_action(dev);
    const char* node = udev_device_get_devnode(dev);
    const std::string where = node != nullptr ? node : udev_device_get_syspath(dev);
    const bool added = action != nullptr && std::strcmp(action, "add") == 0;
    const bool removed = action != nullptr && std::strcmp(action, "remove") == 0;
    bool match = false;
    if (added) {
      match = IsProcessor(dev, mVendorId, mProductId);
      ours[where] = match;
    } else if (removed) {
      // A node stored as true when added gives a Removal; one stored as false, or unknown, gives
      // nothing. The entry is erased because a later device may reuse the name.
      auto it = ours.find(where);
      match = it != ours.end() && it->second;
      if (it != ours.end()) ours.erase(it);
    }
    if (match) sink(added ? Event::Arrival : Event::Removal, HidInterfacePath(mVendorId, mProductId, where));
    udev_device_unref(dev);
  }
  udev_monitor_unref(mon);
  udev_unref(u);
  DebugLogA("hot-plug monitor end\n");
}
#endif

}  // namespace platform
