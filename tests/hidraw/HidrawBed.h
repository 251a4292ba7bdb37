#pragma once

// A machine with hidraw nodes but no USB: umockdev builds the sysfs tree, the udev properties and
// the uevents of each device, and the preloaded wire shim (HidrawWireShim.c) connects the node
// itself to a virtual processor served on a socket. The real hidapi (hidraw backend) and libudev
// run unchanged against it.
//
// The test program must run with the shim and umockdev's preload library loaded; HidrawMain.cpp
// restarts the program that way. Available() says whether it is; when it is not, or when the
// sandbox refuses what umockdev needs, Unavailable() says why.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "sim/SimServer.h"
#include "sim/VirtualProcessor.h"

struct _UMockdevTestbed;

namespace testsupport {

class HidrawBed {
 public:
  HidrawBed();
  ~HidrawBed();
  HidrawBed(const HidrawBed&) = delete;
  HidrawBed& operator=(const HidrawBed&) = delete;

  // Empty when the bed works; otherwise why it cannot (the test is then skipped with it).
  const std::string& Unavailable() const { return mUnavailable; }

  struct Node {
    int number = 0;  // hidrawN
    std::string usbPort = "1-1";
    int interface = 0;
    uint16_t vendorId = 0x0483;
    uint16_t productId = 0x5750;
    std::string manufacturer = "KORV";
    std::string product = "DSP Audio";
    std::string serial = "0001";
    // Served by a virtual processor; false for a device that nobody answers.
    bool served = true;
  };

  // Adds the node with its USB device, interface and HID device, each with its "add" uevent; a
  // served node gets a virtual processor of its own (returned; null for an unserved one).
  std::shared_ptr<sim::VirtualProcessor> Add(const Node& node, const sim::SimConfig& config = {});
  std::shared_ptr<sim::VirtualProcessor> Processor(int number) const;
  std::string DevNode(int number) const { return "/dev/hidraw" + std::to_string(number); }

  // Pulls the device out: the processor hangs up, then the "remove" uevent, then its sysfs entries go.
  void Unplug(int number);
  // Plugs it back in: the processor listening, then the sysfs entries with their "add" uevents.
  void Replug(int number);
  // From now on opening the node fails with EACCES, as a node left to root does.
  void Deny(int number);

 private:
  struct Entry {
    Node node;
    std::string syspath;
    std::shared_ptr<sim::VirtualProcessor> vp;
    std::unique_ptr<sim::SimServer> server;
    std::thread thread;
  };
  void AddToSysfs(Entry& e);
  void Serve(Entry& e);
  void StopServing(Entry& e);

  _UMockdevTestbed* mBed = nullptr;
  std::string mWires;
  std::string mOldWires;
  std::string mUnavailable;
  std::map<int, Entry> mEntries;
  std::map<std::string, std::string> mUsbDevices;  // port -> syspath
};

}  // namespace testsupport
