// The serial port over a pseudo-terminal, with the calculator stand-in at
// the other end, and the listing of ports over a device tree of the test's
// own.
#include "core/link/serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/link/serial_ports.h"
#include "tests/support/calculator_stand_in.h"
#include "tests/support/link_literals.h"
#include "tests/support/test_files.h"

namespace pixloom {
namespace {

using namespace std::chrono_literals;
using testing::CalculatorStandIn;
using testing::TempDir;
namespace calculator = testing::calculator;
using Bytes = std::vector<std::uint8_t>;

// Long enough that only a broken test waits it out.
constexpr auto kPatience = 10s;

// Picture1's header, field by field as the link's table gives it.
const Bytes kPicture1Header(testing::kPicture1Header.begin(), testing::kPicture1Header.end());

std::unique_ptr<SerialPort> Open(const std::string& name, const SerialSettings& settings = {}) {
  Result<std::unique_ptr<SerialPort>, SerialError> port = OpenSerialPort(name, settings);
  if (!port) {
    ADD_FAILURE() << port.error().Message();
    return nullptr;
  }
  return std::move(port).value();
}

void Write(SerialPort& port, const Bytes& bytes) {
  const Result<void, SerialError> written = port.Write(bytes);
  ASSERT_TRUE(written) << written.error().Message();
}

// Reads until `count` bytes have come, or a read times out or fails.
Bytes ReadBytes(SerialPort& port, std::size_t count) {
  Bytes bytes(count);
  std::size_t got = 0;
  while (got < count) {
    const Result<std::size_t, SerialError> read =
        port.Read(std::span(bytes).subspan(got), kPatience);
    if (!read) {
      ADD_FAILURE() << read.error().Message();
      break;
    }
    if (*read == 0) break;
    got += *read;
  }
  bytes.resize(got);
  return bytes;
}

Bytes Plane(std::uint8_t seed) { return testing::TestPlane(seed); }

TEST(CalculatorStandInPackets, PictureAndEndHeadersAreTheLinksOwn) {
  EXPECT_EQ(calculator::PictureHeader("Picture1"), kPicture1Header);
  const Bytes end = calculator::EndHeader();
  EXPECT_EQ(end, Bytes(testing::kEndHeader.begin(), testing::kEndHeader.end()));
  for (const Bytes& packet : {kPicture1Header, end, calculator::PictureData(1, 3, Plane(5))}) {
    EXPECT_TRUE(calculator::ChecksumAddsUp(packet));
  }
}

// The termios the port leaves on the line, as another descriptor of the
// same pseudo-terminal sees it.
TEST(SerialPortSettings, RawEightBitsNoParityNoFlowControl) {
  struct Case {
    SerialSettings settings;
    bool two_stop_bits;
  };
  for (const Case& test :
       {Case{{}, true}, Case{{9600, StopBits::kOne}, false}, Case{{19200, StopBits::kTwo}, true}}) {
    SCOPED_TRACE(SettingsText(test.settings));
    CalculatorStandIn stand_in;
    // The line as a terminal's, with every translation and flow control on,
    // for the port to undo.
    const int fd = ::open(stand_in.PortName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios mode{};
    ASSERT_EQ(::tcgetattr(fd, &mode), 0);
    mode.c_iflag |= IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP;
    mode.c_oflag |= OPOST;
    mode.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    mode.c_cflag = (mode.c_cflag & ~CSIZE) | CS7 | PARENB | CRTSCTS;
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &mode), 0);
    std::unique_ptr<SerialPort> port = Open(stand_in.PortName(), test.settings);
    ASSERT_TRUE(port);
    ASSERT_EQ(::tcgetattr(fd, &mode), 0);
    ::close(fd);
    EXPECT_EQ(mode.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ((mode.c_cflag & CSTOPB) != 0, test.two_stop_bits);
    EXPECT_EQ(mode.c_cflag & (PARENB | CRTSCTS), 0u);
    EXPECT_EQ(mode.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(mode.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(mode.c_oflag & OPOST, 0u);
    EXPECT_EQ(mode.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    const speed_t speed = test.settings.baud == 9600 ? B9600 : B19200;
    EXPECT_EQ(::cfgetospeed(&mode), speed);
    EXPECT_EQ(::cfgetispeed(&mode), speed);
  }
}

// However long the read may wait, up to for ever.
TEST(SerialPortExchange, StartIsAnsweredEstablished) {
  for (const std::chrono::milliseconds patience :
       {std::chrono::milliseconds(kPatience), std::chrono::milliseconds::max()}) {
    CalculatorStandIn stand_in;
    // Later than the read starts, mostly.
    stand_in.Expect(1).PaceBytes(20ms).Send({calculator::kEstablished});
    std::unique_ptr<SerialPort> port = Open(stand_in.PortName());
    ASSERT_TRUE(port);
    stand_in.Start();
    Write(*port, {calculator::kStart});
    std::uint8_t answer = 0;
    const Result<std::size_t, SerialError> read = port->Read({&answer, 1}, patience);
    ASSERT_TRUE(read) << read.error().Message();
    EXPECT_EQ(*read, 1u);
    EXPECT_EQ(answer, calculator::kEstablished);
    EXPECT_TRUE(stand_in.Finish()) << stand_in.Failure();
    EXPECT_EQ(stand_in.Received(), Bytes{calculator::kStart});
  }
}

// Picture1's header sent as literal bytes, and each answer the calculator
// may give it read back; the data parts follow an accepted header or an
// overwrite, and a data part that does not add up is answered 0x2B.
TEST(SerialPortExchange, PictureHeaderAndEachAnswer) {
  struct Case {
    const char* name;
    std::optional<std::uint8_t> answer;
    std::uint8_t choice = 0;  // the sender's, after 0x21
    int bad_plane = 0;        // the data part whose checksum is wrong
  };
  const Case cases[] = {
      {"accepted", calculator::kAccepted},
      {"already exists, overwritten", calculator::kExists, calculator::kAccepted},
      {"already exists, skipped", calculator::kExists, calculator::kSkip},
      {"refused", calculator::kRefused},
      {"wrong checksum", calculator::kWrongChecksum},
      {"no answer", std::nullopt},
      {"a data part that does not add up", calculator::kAccepted, 0, 3},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CalculatorStandIn stand_in;
    stand_in.ReceiveTransfer({test.answer});
    std::unique_ptr<SerialPort> port = Open(stand_in.PortName());
    ASSERT_TRUE(port);
    stand_in.Start();
    Write(*port, {calculator::kStart});
    ASSERT_EQ(ReadBytes(*port, 1), Bytes{calculator::kEstablished});
    Write(*port, kPicture1Header);
    Bytes expected_received = {calculator::kStart};
    expected_received.insert(expected_received.end(), kPicture1Header.begin(),
                             kPicture1Header.end());
    std::size_t packets = 1;
    if (!test.answer) {
      // Nothing comes, however long a read waits; the stand-in's own
      // script ends once it has the header.
      EXPECT_TRUE(stand_in.Finish()) << stand_in.Failure();
      std::array<std::uint8_t, 4> none{};
      const Result<std::size_t, SerialError> read = port->Read(none, 50ms);
      ASSERT_TRUE(read);
      EXPECT_EQ(*read, 0u);
    } else {
      EXPECT_EQ(ReadBytes(*port, 1), Bytes{*test.answer});
    }
    if (test.answer == calculator::kExists) {
      Write(*port, {test.choice});
      EXPECT_EQ(ReadBytes(*port, 1), Bytes{calculator::kAccepted});
      expected_received.push_back(test.choice);
    }
    bool goes_on = test.answer == calculator::kAccepted ||
                   (test.answer == calculator::kExists && test.choice == calculator::kAccepted);
    for (int plane = 1; goes_on && plane <= 4; ++plane) {
      Bytes data = calculator::PictureData(1, plane, Plane(static_cast<uint8_t>(plane)));
      if (plane == test.bad_plane) data[100] ^= 0x01;
      Write(*port, data);
      const std::uint8_t answer =
          plane == test.bad_plane ? calculator::kWrongChecksum : calculator::kAccepted;
      EXPECT_EQ(ReadBytes(*port, 1), Bytes{answer});
      expected_received.insert(expected_received.end(), data.begin(), data.end());
      ++packets;
      goes_on = answer == calculator::kAccepted;
    }
    if (goes_on || test.choice == calculator::kSkip) {
      const Bytes end = calculator::EndHeader();
      Write(*port, end);
      expected_received.insert(expected_received.end(), end.begin(), end.end());
      ++packets;
      EXPECT_EQ(ReadBytes(*port, 1), Bytes{calculator::kAccepted});
    }
    EXPECT_TRUE(stand_in.Finish()) << stand_in.Failure();
    EXPECT_EQ(stand_in.Received(), expected_received);
    const std::vector<testing::ReceivedPacket> received = stand_in.Packets();
    ASSERT_EQ(received.size(), packets);
    EXPECT_EQ(received[0].bytes, kPicture1Header);
    EXPECT_EQ(received[0].answer, test.answer);
    for (std::size_t at = 1; at < received.size(); ++at) {
      EXPECT_EQ(received[at].checksum_ok, static_cast<int>(at) != test.bad_plane) << at;
    }
  }
}

// Bytes that come one at a time are read as they come, and add up to what
// was sent; garbage comes through as it is.
TEST(SerialPortExchange, SlowAndGarbledBytesComeWhole) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::chrono::microseconds pace;
  };
  const Bytes garbage = {0x00, 0xFF, 0x11, 0x13, 0x0D, 0x0A, 0x03, 0x1C, 0x7F, 0x80};
  for (const Case& test : {Case{"paced header", kPicture1Header, 1000us},
                           Case{"garbage", garbage, 0us}, Case{"paced garbage", garbage, 500us}}) {
    SCOPED_TRACE(test.name);
    CalculatorStandIn stand_in;
    stand_in.PaceBytes(test.pace).Send(test.bytes);
    std::unique_ptr<SerialPort> port = Open(stand_in.PortName());
    ASSERT_TRUE(port);
    stand_in.Start();
    EXPECT_EQ(ReadBytes(*port, test.bytes.size()), test.bytes);
    EXPECT_TRUE(stand_in.Finish()) << stand_in.Failure();
  }
}

// The calculator sends: each packet comes whole, of the size its header
// implies, and is answered 0x06; a picture transfer ends with the end
// header, a backup and a screen capture without one.
TEST(SerialPortExchange, CalculatorSendsEachKind) {
  const Bytes image = [] {
    Bytes bytes(3000);
    for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<uint8_t>(at % 251);
    return bytes;
  }();
  struct Case {
    const char* name;
    std::function<void(CalculatorStandIn&)> script;
    std::vector<Bytes> packets;  // what each packet must be, in order
    bool answer_last;
  };
  const testing::StandInPicture picture{"Picture3", {Plane(1), Plane(2), Plane(3), Plane(4)}};
  const Case cases[] = {
      {"pictures",
       [&](CalculatorStandIn& stand_in) { stand_in.SendPictures({picture}); },
       {calculator::PictureHeader("Picture3"), calculator::PictureData(1, 1, Plane(1)),
        calculator::PictureData(1, 2, Plane(2)), calculator::PictureData(1, 3, Plane(3)),
        calculator::PictureData(1, 4, Plane(4)), calculator::EndHeader()},
       false},
      {"backup",
       [&](CalculatorStandIn& stand_in) { stand_in.SendBackup("GY355", image); },
       {calculator::BackupHeader("GY355", image.size(), {0, 0, 8, 0, 0, 0}),
        calculator::BackupData(image)},
       true},
      {"screen capture",
       [&](CalculatorStandIn& stand_in) {
         stand_in.SendCapture({{1, Plane(1)}, {2, Plane(2)}, {4, Plane(4)}}, false);
       },
       {calculator::CaptureHeader(), calculator::CaptureData(1, Plane(1), false),
        calculator::CaptureData(2, Plane(2), false), calculator::CaptureData(4, Plane(4), false)},
       true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    CalculatorStandIn stand_in;
    test.script(stand_in);
    std::unique_ptr<SerialPort> port = Open(stand_in.PortName());
    ASSERT_TRUE(port);
    stand_in.Start();
    ASSERT_EQ(ReadBytes(*port, 1), Bytes{calculator::kStart});
    Write(*port, {calculator::kEstablished});
    Bytes heard = {calculator::kEstablished};
    for (std::size_t at = 0; at < test.packets.size(); ++at) {
      EXPECT_EQ(ReadBytes(*port, test.packets[at].size()), test.packets[at]) << "packet " << at;
      if (at + 1 < test.packets.size() || test.answer_last) {
        Write(*port, {calculator::kAccepted});
        heard.push_back(calculator::kAccepted);
      }
    }
    EXPECT_TRUE(stand_in.Finish()) << stand_in.Failure();
    EXPECT_EQ(stand_in.AnswersHeard(), heard);
  }
  // The sizes the link gives each kind's packets.
  EXPECT_EQ(calculator::BackupHeader("GY355", 30720, {}).size(), calculator::kHeaderSize);
  EXPECT_EQ(calculator::CaptureHeader().size(), 40u);
  EXPECT_EQ(calculator::CaptureData(3, Plane(3)).size(), 1027u);
  EXPECT_EQ(calculator::PictureData(1, 1, Plane(1)).size(), calculator::kPictureDataSize);
}

TEST(SerialPortExchange, ReadsThatGetNothing) {
  CalculatorStandIn stand_in;
  std::unique_ptr<SerialPort> port = Open(stand_in.PortName());
  ASSERT_TRUE(port);
  for (const std::chrono::milliseconds timeout : {0ms, 1ms, 30ms}) {
    std::array<std::uint8_t, 16> out{};
    const Result<std::size_t, SerialError> read = port->Read(out, timeout);
    ASSERT_TRUE(read) << read.error().Message();
    EXPECT_EQ(*read, 0u) << timeout.count() << " ms";
  }
}

// The stand-in hangs up mid-packet: the next read or write fails as a
// cable pulled out, whatever of the packet came before.
TEST(SerialPortExchange, HangUpIsTheCablePulledOut) {
  struct Case {
    const char* name;
    bool write;
  };
  for (const Case& test : {Case{"reading", false}, Case{"writing", true}}) {
    SCOPED_TRACE(test.name);
    CalculatorStandIn stand_in;
    stand_in.Send(Bytes(kPicture1Header.begin(), kPicture1Header.begin() + 20)).HangUp();
    std::unique_ptr<SerialPort> port = Open(stand_in.PortName());
    ASSERT_TRUE(port);
    stand_in.Start();
    ASSERT_TRUE(stand_in.Finish()) << stand_in.Failure();
    std::optional<SerialError> error;
    for (int attempt = 0; attempt < 100 && !error; ++attempt) {
      std::array<std::uint8_t, 64> out{};
      if (test.write) {
        if (Result<void, SerialError> written = port->Write(kPicture1Header); !written) {
          error = written.error();
        }
      } else if (Result<std::size_t, SerialError> read = port->Read(out, kPatience); !read) {
        error = read.error();
      } else {
        ASSERT_GT(*read, 0u) << "a read timed out after the hang-up";
      }
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->failure, SerialFailure::kCablePulled);
    EXPECT_EQ(error->port, stand_in.PortName());
    EXPECT_NE(error->Message().find("pulled out"), std::string::npos) << error->Message();
  }
}

TEST(SerialPortOpen, PortsThatCannotBeOpened) {
  TempDir dir;
  testing::WriteText(dir.File("plain.txt"), "not a port");
  CalculatorStandIn stand_in;
  struct Case {
    std::string name;
    SerialSettings settings;
    SerialFailure failure;
  };
  const Case cases[] = {
      {dir.File("ttyUSB0"), {}, SerialFailure::kNoSuchPort},
      {dir.File("no/such/folder/ttyUSB0"), {}, SerialFailure::kNoSuchPort},
      {"", {}, SerialFailure::kNoSuchPort},
      {dir.File("plain.txt"), {}, SerialFailure::kNotASerialPort},
      {"/dev/null", {}, SerialFailure::kNotASerialPort},
      {stand_in.PortName(), {12345, StopBits::kTwo}, SerialFailure::kSettingsRefused},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Result<std::unique_ptr<SerialPort>, SerialError> port =
        OpenSerialPort(test.name, test.settings);
    ASSERT_FALSE(port);
    EXPECT_EQ(port.error().failure, test.failure);
    EXPECT_EQ(port.error().port, test.name);
    EXPECT_NE(port.error().Message().find(test.name), std::string::npos);
  }
}

// Root opens a tty that TIOCEXCL holds: the program's own lock keeps a
// second open out all the same, until the first is closed.
TEST(SerialPortOpen, PortInUse) {
  CalculatorStandIn stand_in;
  std::unique_ptr<SerialPort> first = Open(stand_in.PortName());
  ASSERT_TRUE(first);
  const Result<std::unique_ptr<SerialPort>, SerialError> second =
      OpenSerialPort(stand_in.PortName());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().failure, SerialFailure::kInUse);
  EXPECT_NE(second.error().Message().find("in use"), std::string::npos);
  // The failed open left the first one's hold as it was.
  EXPECT_FALSE(OpenSerialPort(stand_in.PortName()));
  first.reset();
  EXPECT_TRUE(Open(stand_in.PortName()));
}

// What `open` gives in a process of the user nobody. The tests run as root,
// so a child process becomes nobody.
std::string AsNobody(const std::function<std::string()>& open) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::close(report[0]);
    std::string message = "cannot become nobody";
    if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0) {
      message = open();
    }
    const ssize_t written = ::write(report[1], message.data(), message.size());
    ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
  }
  ::close(report[1]);
  std::string message;
  char buffer[512];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
    message.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(report[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    message += " (the child ended abnormally)";
  }
  return message;
}

// "opened", or the error's message.
std::string OpenAsNobody(const std::string& port) {
  return AsNobody([&] {
    const Result<std::unique_ptr<SerialPort>, SerialError> opened = OpenSerialPort(port);
    return opened ? std::string("opened") : opened.error().Message();
  });
}

// As a program that takes no lock of its own would open the port: "opened",
// or the system's reason.
std::string PlainOpenAsNobody(const std::string& port) {
  return AsNobody([&] {
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::string(std::strerror(errno));
    ::close(fd);
    return std::string("opened");
  });
}

// A user outside the port's group is told which group to join: the
// device's own where its members may use it, else the serial devices'
// usual one.
TEST(SerialPortOpen, NotAllowedNamesTheGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  const struct group* tty = ::getgrnam("tty");
  ASSERT_TRUE(tty);
  struct Case {
    gid_t group;
    mode_t mode;
    std::string named;
  };
  for (const Case& test : {Case{0, 0600, "dialout"}, Case{0, 0660, "dialout"},
                           Case{tty->gr_gid, 0660, "tty"}, Case{tty->gr_gid, 0620, "dialout"}}) {
    SCOPED_TRACE(test.named + " " + std::to_string(test.mode));
    CalculatorStandIn stand_in;
    ASSERT_EQ(::chown(stand_in.PortName().c_str(), 0, test.group), 0);
    ASSERT_EQ(::chmod(stand_in.PortName().c_str(), test.mode), 0);
    EXPECT_EQ(OpenAsNobody(stand_in.PortName()),
              "You may not open the serial port " + stand_in.PortName() + ": join the group '" +
                  test.named + "' (sudo usermod -aG " + test.named +
                  " $USER), then log out and in again.");
  }
}

// For a user other than root, the port is held by TIOCEXCL as well, which
// keeps out even a program that takes no lock: while it is open, even after
// root's second open has failed on the lock, and no longer once it is
// closed, though the stand-in holds the line open.
TEST(SerialPortOpen, PortInUseForOtherUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  CalculatorStandIn stand_in;
  ASSERT_EQ(::chmod(stand_in.PortName().c_str(), 0666), 0);
  const std::string in_use = "The serial port " + stand_in.PortName() +
                             " is in use by another program: close that program, then try again.";
  const std::string busy = std::strerror(EBUSY);
  std::unique_ptr<SerialPort> port = Open(stand_in.PortName());
  ASSERT_TRUE(port);
  EXPECT_EQ(OpenAsNobody(stand_in.PortName()), in_use);
  EXPECT_EQ(PlainOpenAsNobody(stand_in.PortName()), busy);
  EXPECT_FALSE(OpenSerialPort(stand_in.PortName()));
  EXPECT_EQ(PlainOpenAsNobody(stand_in.PortName()), busy);
  port.reset();
  EXPECT_EQ(PlainOpenAsNobody(stand_in.PortName()), "opened");
  EXPECT_EQ(OpenAsNobody(stand_in.PortName()), "opened");
}

// A device tree of the test's own: two USB serial adapters and a modem-like
// one, links by id (one to a tty of another driver), and the kernel's view.
TEST(SerialPortListing, FakeTree) {
  namespace fs = std::filesystem;
  TempDir dir;
  const fs::path dev = dir.path() / "dev";
  const fs::path sys = dir.path() / "sys";
  fs::create_directories(dev / "serial" / "by-id");
  for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0", "tty", "ttyUSB", "null"}) {
    testing::WriteText((dev / name).string(), "");
  }
  fs::create_symlink("../../ttyUSB0", dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_A5-if00-port0");
  fs::create_symlink("../../ttyUSB0", dev / "serial/by-id/usb-FTDI_FT232R_other-name");
  fs::create_symlink("../../ttyXRUSB0", dev / "serial/by-id/usb-Exar_XR21V_0-if00");
  // sysfs: class/tty/NAME/device links to the interface, whose parent is
  // the USB device with its product's words.
  // A USB serial converter's tty hangs below its interface, with a driver
  // of its own; a modem-like one's is the interface itself.
  const auto usb_device = [&](const std::string& tty, const std::string& device,
                              const std::string& maker, const std::string& product,
                              const std::string& driver, bool below_interface) {
    const fs::path interface = sys / "devices/pci0000:00/usb1" / device / (device + ":1.0");
    const fs::path node = below_interface ? interface / tty : interface;
    const fs::path drivers = sys / "bus" / (below_interface ? "usb-serial" : "usb") / "drivers";
    fs::create_directories(node);
    fs::create_directories(drivers / driver);
    fs::create_symlink(fs::relative(drivers / driver, node), node / "driver");
    if (!maker.empty()) {
      testing::WriteText((interface.parent_path() / "manufacturer").string(), maker + "\n");
    }
    testing::WriteText((interface.parent_path() / "product").string(), product + "\n");
    fs::create_directories(sys / "class/tty" / tty);
    fs::create_symlink(fs::relative(node, sys / "class/tty" / tty),
                       sys / "class/tty" / tty / "device");
  };
  usb_device("ttyUSB0", "1-1", "FTDI", "FT232R USB UART", "ftdi_sio", true);
  usb_device("ttyACM0", "1-2", "", "Pico", "cdc_acm", false);

  const std::vector<SerialPortInfo> ports = ListSerialPortsIn({dev.string(), sys.string()});
  const std::vector<SerialPortInfo> expected = {
      {(dev / "ttyACM0").string(), {}, "Pico, driver cdc_acm"},
      {(dev / "ttyUSB0").string(),
       {(dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_A5-if00-port0").string(),
        (dev / "serial/by-id/usb-FTDI_FT232R_other-name").string()},
       "FTDI FT232R USB UART, driver ftdi_sio"},
      {(dev / "ttyUSB1").string(), {}, ""},
      {(dev / "ttyXRUSB0").string(), {(dev / "serial/by-id/usb-Exar_XR21V_0-if00").string()}, ""},
  };
  EXPECT_EQ(ports, expected);
  EXPECT_TRUE(ListSerialPortsIn({(dir.path() / "none").string(), sys.string()}).empty());
}

}  // namespace
}  // namespace pixloom
