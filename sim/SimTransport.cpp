/*
 * Carries the host's reports to an in-process processor under one session number, where 0 means
 * closed. Open obtains the number, Read and Write pass it along, and Close gives it back. Failures
 * leave a text for LastError, guarded by its own mutex.
 */
#include "sim/SimTransport.h"

namespace sim {

SimTransport::SimTransport(std::shared_ptr<VirtualProcessor> processor) : mProcessor(std::move(processor)) {}

SimTransport::~SimTransport() {
  Close();
}

bool SimTransport::Open(uint16_t vendorId, uint16_t productId) {
  // Any earlier session is given back first, so a failed Open leaves the transport closed.
  Close();
  if (vendorId != device::kVendorId || productId != device::kProductId) {
    SetError(L"no virtual processor with this vendor and product id");
    return false;
  }
  uint64_t session = 0;
  if (!mProcessor->Open(session)) {
    SetError(L"virtual processor unplugged");
    return false;
  }
  mSession = session;
  SetError(L"");
  return true;
}

bool SimTransport::GetString(StringId id, std::wstring& out) {
  if (mSession == 0) return false;
  switch (id) {
    case StringId::Manufacturer:
      out = L"Tavrin";
      return true;
    case StringId::Product:
      out = L"Tavrin virtual processor";
      return true;
    case StringId::SerialNumber:
      out = L"SIM-0001";
      return true;
    case StringId::Indexed1:
      out = L"virtual";
      return true;
  }
  return false;
}

bool SimTransport::SetNonBlocking(bool nonBlocking) {
  mNonBlocking = nonBlocking;
  return mSession != 0;
}

int SimTransport::Write(const uint8_t* report, size_t len) {
  if (!mProcessor->Write(mSession, report, len)) {
    SetError(L"virtual processor not connected");
    return -1;
  }
  return static_cast<int>(len);
}

int SimTransport::Read(uint8_t* buf, size_t len, int timeoutMs) {
  // A negative timeout means wait for as long as it takes; the wait still ends on close or unplug.
  const auto timeout =
      timeoutMs < 0 ? std::chrono::milliseconds(24L * 3600 * 1000) : std::chrono::milliseconds(timeoutMs);
  const int n = mProcessor->Read(mSession, buf, len, timeout);
  // A result of 0 goes back to the caller as it is and leaves the error text alone.
  if (n < 0) SetError(L"virtual processor not connected");
  return n;
}

bool SimTransport::IsGone() const {
  // One copy serves both tests, so a Close in between cannot mix two sessions. A session that has
  // ended keeps its number here until Close, which tells a lost processor from a transport that
  // was never opened.
  const uint64_t session = mSession;
  return session != 0 && !mProcessor->SessionAlive(session);
}

std::wstring SimTransport::LastError() {
  std::lock_guard lk(mErrorMutex);
  return mLastError;
}

void SimTransport::SetError(const wchar_t* text) {
  std::lock_guard lk(mErrorMutex);
  mLastError = text;
}

void SimTransport::Close() {
  // Taking the number and clearing it in one step means that two overlapping calls cannot both
  // close the same session.
  const uint64_t session = mSession.exchange(0);
  if (session != 0) mProcessor->Close(session);
}

long SimTransport::HandleValue() const {
  return static_cast<long>(mSession.load());
}

}  // namespace sim
