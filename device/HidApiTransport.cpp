#include "device/HidApiTransport.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>

#include "platform/DebugLog.h"

namespace device {

HidApiTransport::~HidApiTransport() {
  Close();
}

bool HidApiTransport::Init() {
  return hid_init() == 0;
}

bool HidApiTransport::Open(uint16_t vendorId, uint16_t productId) {
  Close();
  mVendorId = vendorId;
  mProductId = productId;
  mHadError = false;
  mGone = false;
  mDeniedNode.clear();
  mPath.clear();
  // The first interface listed with this vendor and product id, opened by its path, so that the
  // transport knows later which node it holds.
  std::vector<std::string> nodes;
  hid_device_info* list = hid_enumerate(vendorId, productId);
  for (hid_device_info* d = list; d != nullptr; d = d->next) {
    if (d->path != nullptr) nodes.emplace_back(d->path);
  }
  hid_free_enumeration(list);
  if (!nodes.empty()) mDevice = hid_open_path(nodes.front().c_str());
  if (mDevice != nullptr) {
    mPath = nodes.front();
    return true;
  }
  // hidapi says only that nothing opened. The bus lists a processor even when its node belongs to
  // root, which is what a machine without the access rule shows; tell that apart.
  mDeniedNode = FirstDeniedNode(nodes);
  if (!mDeniedNode.empty()) DebugLogA("no permission to open %s\n", mDeniedNode.c_str());
  return false;
}

std::string HidApiTransport::FirstDeniedNode(const std::vector<std::string>& nodes) {
  for (const std::string& node : nodes) {
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      ::close(fd);
      continue;
    }
    if (errno == EACCES || errno == EPERM) return node;
  }
  return {};
}

bool HidApiTransport::GetString(StringId id, std::wstring& out) {
  if (mDevice == nullptr) return false;
  wchar_t buf[255] = {};
  int r = -1;
  switch (id) {
    case StringId::Manufacturer:
      r = hid_get_manufacturer_string(mDevice, buf, 255);
      break;
    case StringId::Product:
      r = hid_get_product_string(mDevice, buf, 255);
      break;
    case StringId::SerialNumber:
      r = hid_get_serial_number_string(mDevice, buf, 255);
      break;
    case StringId::Indexed1:
      r = hid_get_indexed_string(mDevice, 1, buf, 255);
      break;
  }
  buf[254] = L'\0';
  out = buf;
  return r == 0;
}

bool HidApiTransport::SetNonBlocking(bool nonBlocking) {
  return mDevice != nullptr && hid_set_nonblocking(mDevice, nonBlocking ? 1 : 0) == 0;
}

int HidApiTransport::Write(const uint8_t* report, size_t len) {
  if (mDevice == nullptr) return -1;
  const int n = hid_write(mDevice, report, len);
  if (n < 0) mHadError = true;
  return n;
}

int HidApiTransport::Read(uint8_t* buf, size_t len, int timeoutMs) {
  if (mDevice == nullptr) return -1;
  const int n = hid_read_timeout(mDevice, buf, len, timeoutMs);
  if (n < 0) {
    mHadError = true;
    // The node hung up: the kernel says so of a device that went away, and says it for good. A
    // processor that restarts comes back at a new node that may well have the same name, so the
    // bus listing alone cannot tell this handle is dead.
    const wchar_t* text = hid_error(mDevice);
    if (text != nullptr && std::wcsstr(text, L"disconnected") != nullptr) mGone = true;
  }
  return n;
}

std::wstring HidApiTransport::LastError() {
  const wchar_t* text = hid_error(mDevice);
  return text != nullptr ? std::wstring(text) : std::wstring(L"unknown error");
}

void HidApiTransport::Close() {
  if (mDevice != nullptr) {
    hid_close(mDevice);
    mDevice = nullptr;
  }
}

bool HidApiTransport::IsGone() const {
  if (mGone) return true;
  if (!mHadError.exchange(false)) return false;
  // An error alone may be passing; the node we hold missing from the bus is gone for good, even
  // while another processor stays plugged in.
  bool listed = false;
  hid_device_info* list = hid_enumerate(mVendorId, mProductId);
  for (hid_device_info* d = list; d != nullptr && !listed; d = d->next) listed = d->path != nullptr && mPath == d->path;
  hid_free_enumeration(list);
  if (!listed) mGone = true;
  return mGone;
}

long HidApiTransport::HandleValue() const {
  return static_cast<long>(reinterpret_cast<uintptr_t>(mDevice) & 0x7FFFFFFF);
}

}  // namespace device
