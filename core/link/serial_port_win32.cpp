#include <windows.h>

#include <algorithm>
#include <utility>

#include "core/link/serial_port.h"
#include "core/system/win32_text.h"

// The serial port on Windows: \\.\COMn, with a DCB for the settings and
// COMMTIMEOUTS for the read's timeout. A COM port is opened without sharing,
// so a second open of it, by any program, is refused while it is ours.
namespace pixloom {
namespace {

SerialError Error(SerialFailure failure, const std::string& port, std::string detail = {}) {
  return SerialError{failure, port, std::move(detail)};
}

SerialError OpenError(DWORD error, const std::string& port) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return Error(SerialFailure::kNoSuchPort, port);
    // What a COM port another program holds answers.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      return Error(SerialFailure::kInUse, port);
    default:
      return Error(SerialFailure::kFailed, port, SystemMessage(error));
  }
}

// A read or write that fails on an open port: the adapter is gone, or its
// driver gave up.
SerialError TransferError(DWORD error, const std::string& port) {
  return Error(SerialFailure::kCablePulled, port, SystemMessage(error));
}

// COM10 and above open only through the device namespace, COM1 to COM9
// through it too; a name given with it is taken as it is.
std::wstring DevicePath(const std::string& name) {
  const std::wstring wide = WideFromUtf8(name);
  if (wide.rfind(L"\\\\.\\", 0) == 0 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  return L"\\\\.\\" + wide;
}

class Win32SerialPort : public SerialPort {
 public:
  Win32SerialPort(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  ~Win32SerialPort() override { ::CloseHandle(handle_); }
  Win32SerialPort(const Win32SerialPort&) = delete;
  Win32SerialPort& operator=(const Win32SerialPort&) = delete;

  Result<std::size_t, SerialError> Read(std::span<std::uint8_t> out,
                                        std::chrono::milliseconds timeout) override {
    if (out.empty()) return std::size_t{0};
    // MAXDWORD, MAXDWORD and a constant: return at once with what is
    // there, else with the first bytes to come, else after the constant.
    // MAXDWORD and two zeros: return at once, whatever is there.
    const DWORD wait = static_cast<DWORD>(
        std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, MAXDWORD - 1));
    if (wait != read_wait_ || !timeouts_set_) {
      COMMTIMEOUTS timeouts{};
      timeouts.ReadIntervalTimeout = MAXDWORD;
      timeouts.ReadTotalTimeoutMultiplier = wait == 0 ? 0 : MAXDWORD;
      timeouts.ReadTotalTimeoutConstant = wait;
      timeouts.WriteTotalTimeoutMultiplier = 0;
      timeouts.WriteTotalTimeoutConstant = 0;
      if (!::SetCommTimeouts(handle_, &timeouts)) {
        return Fail(TransferError(::GetLastError(), name_));
      }
      read_wait_ = wait;
      timeouts_set_ = true;
    }
    DWORD got = 0;
    const DWORD most = static_cast<DWORD>(std::min<std::size_t>(out.size(), MAXDWORD));
    if (!::ReadFile(handle_, out.data(), most, &got, nullptr)) {
      return Fail(TransferError(::GetLastError(), name_));
    }
    return static_cast<std::size_t>(got);
  }

  Result<void, SerialError> Write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      DWORD put = 0;
      const DWORD most = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
      if (!::WriteFile(handle_, bytes.data(), most, &put, nullptr)) {
        return Fail(TransferError(::GetLastError(), name_));
      }
      if (put == 0) return Fail(Error(SerialFailure::kCablePulled, name_, "nothing was sent"));
      bytes = bytes.subspan(put);
    }
    return {};
  }

 private:
  HANDLE handle_;
  std::string name_;
  DWORD read_wait_ = 0;
  bool timeouts_set_ = false;
};

}  // namespace

Result<std::unique_ptr<SerialPort>, SerialError> OpenSerialPort(const std::string& name,
                                                                const SerialSettings& settings) {
  const HANDLE handle = ::CreateFileW(DevicePath(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Fail(OpenError(::GetLastError(), name));
  auto port = std::make_unique<Win32SerialPort>(handle, name);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!::GetCommState(handle, &dcb)) return Fail(Error(SerialFailure::kNotASerialPort, name));
  dcb.BaudRate = settings.baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = settings.stop_bits == StopBits::kOne ? ONESTOPBIT : TWOSTOPBITS;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fAbortOnError = FALSE;
  if (!::SetCommState(handle, &dcb)) {
    return Fail(Error(SerialFailure::kSettingsRefused, name,
                      SettingsText(settings) + ": " + SystemMessage(::GetLastError())));
  }
  // Whatever came before the port was ours, a plug pushed in among it.
  ::PurgeComm(handle, PURGE_RXCLEAR);
  return std::unique_ptr<SerialPort>(std::move(port));
}

}  // namespace pixloom
