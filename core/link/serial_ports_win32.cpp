#include <windows.h>

#include <string>

#include "core/link/serial_ports.h"
#include "core/system/win32_text.h"

// The COM ports Windows knows: every COMn from 1 to 256 that names a device.
namespace pixloom {

std::vector<SerialPortInfo> ListSerialPorts() {
  std::vector<SerialPortInfo> ports;
  wchar_t target[1024];
  for (int number = 1; number <= 256; ++number) {
    const std::wstring name = L"COM" + std::to_wstring(number);
    const DWORD length = ::QueryDosDeviceW(name.c_str(), target, sizeof target / sizeof *target);
    if (length == 0) continue;
    SerialPortInfo port;
    port.name = Utf8FromWide(name);
    // The first of the names it stands for, "\Device\Serial0".
    port.description = Utf8FromWide(target);
    ports.push_back(std::move(port));
  }
  return ports;
}

}  // namespace pixloom
