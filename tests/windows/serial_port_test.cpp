// The Windows serial port's refusals, as Wine gives them: a COM port that
// is not there, and names that are no serial port. The exchange itself runs
// against the calculator stand-in in scripts/windows.sh
// (serial_port_probe.cpp).
#include "core/link/serial_port.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/system/win32_text.h"

namespace pixloom {
namespace {

TEST(Win32SerialPortTest, PortsThatCannotBeOpened) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / L"pixloom-port.txt";
  std::ofstream(file) << "not a port";
  struct Case {
    std::string name;
    SerialFailure failure;
  };
  const Case cases[] = {
      {"COM213", SerialFailure::kNoSuchPort},
      {"\\\\.\\COM214", SerialFailure::kNoSuchPort},
      {"NoSuchDevice", SerialFailure::kNoSuchPort},
      {Utf8FromWide(file.wstring()), SerialFailure::kNotASerialPort},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Result<std::unique_ptr<SerialPort>, SerialError> port = OpenSerialPort(test.name);
    ASSERT_FALSE(port);
    EXPECT_EQ(port.error().failure, test.failure) << port.error().Message();
    EXPECT_NE(port.error().Message().find(test.name), std::string::npos);
  }
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace pixloom
