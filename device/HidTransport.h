#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace device {

// The seam between the device link and whatever carries its reports: hidapi for a real
// processor, the in-process virtual processor, or a socket to an emulator in another process.
//
// Threading: the device link serialises writes and reads itself, but Close may be called while
// another thread is inside Read; an implementation must let that Read return promptly (the link
// reads in short slices, so returning within one slice is enough) and must not free anything
// that Read is still using.
class HidTransport {
 public:
  enum class StringId { Manufacturer, Product, SerialNumber, Indexed1 };

  virtual ~HidTransport() = default;

  // Prepares the library; false when it cannot be used at all.
  virtual bool Init() { return true; }

  // Opens the first device with the given vendor and product id.
  virtual bool Open(uint16_t vendorId, uint16_t productId) = 0;

  // After a failed Open: the device node of a matching device that this user may not open, so
  // that callers can send the user to the access rule instead of saying no device was found.
  // Empty when no such node was seen.
  virtual std::string DeniedNode() const { return {}; }

  // Reads one descriptor string; false when the device cannot give it.
  virtual bool GetString(StringId id, std::wstring& out) = 0;
  // False for a string this transport has no way to ask for at all (not a failure of the device).
  virtual bool CanQueryString(StringId) const { return true; }

  virtual bool SetNonBlocking(bool nonBlocking) = 0;

  // Writes one output report (report id first). Returns the bytes written, negative on error.
  virtual int Write(const uint8_t* report, size_t len) = 0;

  // Reads one input report (no report id) waiting up to timeoutMs of real time.
  // Returns the byte count, 0 on timeout, negative on error.
  virtual int Read(uint8_t* buf, size_t len, int timeoutMs) = 0;

  // True once the device has gone away for good (pulled out, emulator ended): reads and writes
  // will only fail from now on.
  virtual bool IsGone() const { return false; }

  // The library's text for the last error.
  virtual std::wstring LastError() = 0;

  virtual void Close() = 0;

  // A printable number for the open device, for log lines.
  virtual long HandleValue() const { return 0; }
};

}  // namespace device
