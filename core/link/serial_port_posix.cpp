#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "core/link/serial_port.h"

// The serial port on POSIX systems: termios, raw, with poll() for the
// timeouts. The port is held by TIOCEXCL, which keeps others' opens out but
// not root's, and by an flock of the program's own, which every program that
// asks for it respects whatever its rights.
namespace pixloom {
namespace {

using Clock = std::chrono::steady_clock;

SerialError Error(SerialFailure failure, const std::string& port, std::string detail = {}) {
  return SerialError{failure, port, std::move(detail)};
}

// The group to join for the right to open `port`: the device's own when its
// members may read and write it, else the one Debian and most others give
// serial devices.
std::string PortGroup(const std::string& port) {
  struct stat info {};
  if (stat(port.c_str(), &info) == 0 && info.st_gid != 0 &&
      (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
    if (const struct group* entry = getgrgid(info.st_gid); entry && entry->gr_name) {
      return entry->gr_name;
    }
  }
  return "dialout";
}

// An error of opening, reading or writing, from errno's `err`.
SerialError OpenError(int err, const std::string& port) {
  switch (err) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
      return Error(SerialFailure::kNoSuchPort, port);
    case EACCES:
    case EPERM:
      return Error(SerialFailure::kNotAllowed, port, PortGroup(port));
    case EBUSY:
    case EWOULDBLOCK:
      return Error(SerialFailure::kInUse, port);
    case ENOTTY:
      return Error(SerialFailure::kNotASerialPort, port);
    default:
      return Error(SerialFailure::kFailed, port, std::strerror(err));
  }
}

SerialError TransferError(int err, const std::string& port) {
  switch (err) {
    case EIO:
    case ENXIO:
    case ENODEV:
    case EPIPE:
      return Error(SerialFailure::kCablePulled, port, std::strerror(err));
    default:
      return Error(SerialFailure::kFailed, port, std::strerror(err));
  }
}

bool SpeedOf(std::uint32_t baud, speed_t& speed) {
  static constexpr std::pair<std::uint32_t, speed_t> kSpeeds[] = {
      {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
      {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
  };
  for (const auto& [rate, constant] : kSpeeds) {
    if (rate == baud) {
      speed = constant;
      return true;
    }
  }
  return false;
}

class PosixSerialPort : public SerialPort {
 public:
  PosixSerialPort(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixSerialPort() override {
    // The tty forgets TIOCEXCL only at its last close, which another
    // program's descriptor may put off.
    if (exclusive_) ioctl(fd_, TIOCNXCL);
    close(fd_);
  }
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  // Keeps others' opens out, once this one holds the lock.
  Result<void, SerialError> HoldExclusively() {
    if (ioctl(fd_, TIOCEXCL) != 0) return Fail(OpenError(errno, name_));
    exclusive_ = true;
    return {};
  }

  Result<std::size_t, SerialError> Read(std::span<std::uint8_t> out,
                                        std::chrono::milliseconds timeout) override {
    // poll() counts in an int of milliseconds, some 24 days.
    const Clock::time_point deadline =
        Clock::now() +
        std::min(timeout, std::chrono::milliseconds(std::numeric_limits<int>::max()));
    for (;;) {
      if (out.empty()) return std::size_t{0};
      const ssize_t got = read(fd_, out.data(), out.size());
      if (got > 0) return static_cast<std::size_t>(got);
      // A tty whose other end is gone reads as the end of a file.
      if (got == 0) return Fail(Error(SerialFailure::kCablePulled, name_, "hang-up"));
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return Fail(TransferError(errno, name_));
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::size_t{0};
      pollfd wait{fd_, POLLIN, 0};
      const int ready = poll(&wait, 1, static_cast<int>(left));
      if (ready < 0 && errno != EINTR) return Fail(TransferError(errno, name_));
      if (ready > 0 && !(wait.revents & POLLIN)) {
        return Fail(Error(SerialFailure::kCablePulled, name_, "hang-up"));
      }
    }
  }

  Result<void, SerialError> Write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      const ssize_t put = write(fd_, bytes.data(), bytes.size());
      if (put > 0) {
        bytes = bytes.subspan(static_cast<std::size_t>(put));
        continue;
      }
      if (put < 0 && errno == EINTR) continue;
      if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        return Fail(TransferError(errno, name_));
      }
      // The system's buffer is full: it empties at the wire's pace.
      pollfd wait{fd_, POLLOUT, 0};
      const int ready = poll(&wait, 1, -1);
      if (ready < 0 && errno != EINTR) return Fail(TransferError(errno, name_));
      if (ready > 0 && !(wait.revents & POLLOUT)) {
        return Fail(Error(SerialFailure::kCablePulled, name_, "hang-up"));
      }
    }
    return {};
  }

 private:
  int fd_;
  std::string name_;
  bool exclusive_ = false;
};

// Raw bytes both ways, no flow control, the receiver on whatever the modem
// lines say.
Result<void, SerialError> Configure(int fd, const std::string& name,
                                    const SerialSettings& settings) {
  speed_t speed = B9600;
  if (!SpeedOf(settings.baud, speed)) {
    return Fail(
        Error(SerialFailure::kSettingsRefused, name, SettingsText(settings) + ": no such speed"));
  }
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) return Fail(OpenError(errno, name));
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF | IXANY | INPCK);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  mode.c_cflag |= CS8 | CLOCAL | CREAD;
  if (settings.stop_bits == StopBits::kTwo) mode.c_cflag |= CSTOPB;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (cfsetispeed(&mode, speed) != 0 || cfsetospeed(&mode, speed) != 0 ||
      tcsetattr(fd, TCSANOW, &mode) != 0) {
    return Fail(Error(SerialFailure::kSettingsRefused, name,
                      SettingsText(settings) + ": " + std::strerror(errno)));
  }
  // A port without modem lines (a pseudo-terminal) has none to lower.
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
    return Fail(Error(SerialFailure::kSettingsRefused, name,
                      "DTR and RTS off: " + std::string(std::strerror(errno))));
  }
  // Whatever came before the port was ours, a plug pushed in among it.
  tcflush(fd, TCIFLUSH);
  return {};
}

}  // namespace

Result<std::unique_ptr<SerialPort>, SerialError> OpenSerialPort(const std::string& name,
                                                                const SerialSettings& settings) {
  // Without waiting for a carrier that a three-wire cable never gives.
  const int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fail(OpenError(errno, name));
  auto port = std::make_unique<PosixSerialPort>(fd, name);
  if (!isatty(fd)) return Fail(Error(SerialFailure::kNotASerialPort, name));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) return Fail(OpenError(errno, name));
  if (Result<void, SerialError> held = port->HoldExclusively(); !held) {
    return Fail(std::move(held).error());
  }
  if (Result<void, SerialError> set = Configure(fd, name, settings); !set) {
    return Fail(std::move(set).error());
  }
  return std::unique_ptr<SerialPort>(std::move(port));
}

}  // namespace pixloom
