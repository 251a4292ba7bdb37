#include "HidrawBed.h"

#include <dlfcn.h>
#include <umockdev.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// A vendor-defined collection with one 64-byte input and one 64-byte output report and no report
// ids, which is what the processor's interface declares.
constexpr uint8_t kReportDescriptor[] = {
    0x06, 0x00, 0xFF,                                                              // usage page (vendor defined 0xFF00)
    0x09, 0x01,                                                                    // usage 1
    0xA1, 0x01,                                                                    // collection (application)
    0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02,  // input 64 x 8 bit
    0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x91, 0x02,  // output 64 x 8 bit
    0xC0,                                                                          // end collection
};

std::string Hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

// Waits for a condition the serving thread brings about; the limit only ends a broken run.
template <typename F>
bool WaitFor(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

HidrawBed::HidrawBed() {
  if (std::getenv("TAVRIN_HIDRAW_WIRES") == nullptr || ::dlsym(RTLD_DEFAULT, "tavrin_hidraw_wire_shim") == nullptr) {
    mUnavailable = "the hidraw wire shim is not preloaded (LD_PRELOAD dropped or refused)";
    return;
  }
  mBed = umockdev_testbed_new();
  if (mBed == nullptr) {
    mUnavailable = "umockdev could not build a test bed";
    return;
  }
  // Whether /sys is really the bed's: a file put into the bed must show up there.
  gchar* sys = umockdev_testbed_get_sys_dir(mBed);
  const fs::path probe = fs::path(sys) / "tavrin-probe";
  g_free(sys);
  std::ofstream(probe) << "";
  const bool redirected = ::access("/sys/tavrin-probe", F_OK) == 0;
  std::error_code ec;
  fs::remove(probe, ec);
  if (!redirected) {
    mUnavailable =
        "umockdev's preload library is not active, so /sys is the machine's own (LD_PRELOAD dropped, "
        "or the sandbox refuses it)";
    return;
  }
  // Each bed gets a wire folder of its own; the shim reads it from the environment on every open.
  char tmpl[] = "/tmp/tavrin-hidraw-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) {
    mUnavailable = "no temporary folder for the device wires";
    return;
  }
  mWires = tmpl;
  mOldWires = std::getenv("TAVRIN_HIDRAW_WIRES");
  ::setenv("TAVRIN_HIDRAW_WIRES", mWires.c_str(), 1);
}

HidrawBed::~HidrawBed() {
  for (auto& [number, e] : mEntries) StopServing(e);
  mEntries.clear();
  if (mBed != nullptr) g_object_unref(mBed);
  if (!mWires.empty()) {
    ::setenv("TAVRIN_HIDRAW_WIRES", mOldWires.c_str(), 1);
    std::error_code ec;
    fs::remove_all(mWires, ec);
  }
}

void HidrawBed::AddToSysfs(Entry& e) {
  const Node& n = e.node;
  std::string& usb = mUsbDevices[n.usbPort];
  if (usb.empty()) {
    gchar* path = umockdev_testbed_add_device(
        mBed, "usb", n.usbPort.c_str(), nullptr,
        // attributes
        "idVendor", Hex4(n.vendorId).c_str(), "idProduct", Hex4(n.productId).c_str(), "manufacturer",
        n.manufacturer.c_str(), "product", n.product.c_str(), "serial", n.serial.c_str(), "bcdDevice", "0200", "busnum",
        "1", "devnum", std::to_string(2 + n.number).c_str(), nullptr,
        // properties
        "DEVTYPE", "usb_device", nullptr);
    usb = path;
    g_free(path);
  }
  const std::string intfName = n.usbPort + ":1." + std::to_string(n.interface);
  gchar* intf = umockdev_testbed_add_device(mBed, "usb", intfName.c_str(), usb.c_str(), "bInterfaceNumber",
                                            ("0" + std::to_string(n.interface)).c_str(), "bInterfaceClass", "03",
                                            nullptr, "DEVTYPE", "usb_interface", nullptr);
  char hidName[32];
  std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", n.vendorId, n.productId, n.number + 1);
  char hidId[32];
  std::snprintf(hidId, sizeof hidId, "0003:%08X:%08X", n.vendorId, n.productId);
  const std::string hidNameProp = n.manufacturer + " " + n.product;
  gchar* hid = umockdev_testbed_add_device(mBed, "hid", hidName, intf, nullptr, "HID_ID", hidId, "HID_NAME",
                                           hidNameProp.c_str(), "HID_UNIQ", n.serial.c_str(), nullptr);
  umockdev_testbed_set_attribute_binary(mBed, hid, "report_descriptor", const_cast<guint8*>(kReportDescriptor),
                                        sizeof kReportDescriptor);
  // hidapi reads the HID device through the node's "device" link, as the kernel's tree has it.
  const std::string nodeName = "hidraw" + std::to_string(n.number);
  const std::string dev = "241:" + std::to_string(n.number);
  gchar* raw = umockdev_testbed_add_device(mBed, "hidraw", nodeName.c_str(), hid, "dev", dev.c_str(), nullptr,
                                           "DEVNAME", ("/dev/" + nodeName).c_str(), "MAJOR", "241", "MINOR",
                                           std::to_string(n.number).c_str(), nullptr);
  umockdev_testbed_set_attribute_link(mBed, raw, "device", "..");
  e.syspath = raw;
  g_free(raw);
  g_free(hid);
  g_free(intf);
}

void HidrawBed::Serve(Entry& e) {
  const std::string wire = mWires + "/hidraw" + std::to_string(e.node.number);
  e.server = std::make_unique<sim::SimServer>(e.vp, wire);
  std::string error;
  if (!e.server->Start(error)) {
    mUnavailable = "cannot serve the processor: " + error;
    e.server.reset();
    return;
  }
  e.thread = std::thread([server = e.server.get()] { server->Run(); });
}

void HidrawBed::StopServing(Entry& e) {
  if (e.server) e.server->RequestStop();
  if (e.thread.joinable()) e.thread.join();
  e.server.reset();
}

std::shared_ptr<sim::VirtualProcessor> HidrawBed::Add(const Node& node, const sim::SimConfig& config) {
  if (!mUnavailable.empty()) return nullptr;
  Entry& e = mEntries[node.number];
  e.node = node;
  AddToSysfs(e);
  if (node.served) {
    e.vp = std::make_shared<sim::VirtualProcessor>(config);
    Serve(e);
  }
  return e.vp;
}

std::shared_ptr<sim::VirtualProcessor> HidrawBed::Processor(int number) const {
  auto it = mEntries.find(number);
  return it == mEntries.end() ? nullptr : it->second.vp;
}

void HidrawBed::Unplug(int number) {
  Entry& e = mEntries.at(number);
  // As in the kernel: the node hangs up first, then the device leaves with its "remove" uevent.
  if (e.vp) {
    const std::string wire = mWires + "/hidraw" + std::to_string(number);
    e.vp->Unplug();
    WaitFor([&] { return !fs::exists(wire); });
  }
  umockdev_testbed_uevent(mBed, e.syspath.c_str(), "remove");
  // The whole interface goes, as when the cable is pulled.
  const fs::path raw = e.syspath;
  for (const fs::path& p : {raw, raw.parent_path(), raw.parent_path().parent_path()})
    umockdev_testbed_remove_device(mBed, p.c_str());
}

void HidrawBed::Replug(int number) {
  Entry& e = mEntries.at(number);
  // The processor answers before anyone learns of the node: adding a device to the bed sends its
  // "add" uevent.
  if (e.vp) {
    const std::string wire = mWires + "/hidraw" + std::to_string(number);
    e.vp->Plug();
    WaitFor([&] { return fs::exists(wire); });
  }
  AddToSysfs(e);
}

void HidrawBed::Deny(int number) {
  std::ofstream(mWires + "/hidraw" + std::to_string(number) + ".denied") << "";
}

}  // namespace testsupport
