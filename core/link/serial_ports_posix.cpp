#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string_view>
#include <system_error>

#include "core/link/serial_ports.h"

// The serial ports of a POSIX system: the USB adapters' ttys in /dev, with
// the names udev gives them by id, and the maker's words from sysfs.
namespace pixloom {
namespace {

namespace fs = std::filesystem;

bool IsAdapterName(std::string_view name) {
  for (std::string_view prefix : {"ttyUSB", "ttyACM"}) {
    if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

// The first line of a small text file of sysfs, or empty.
std::string FirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// "maker product, driver NAME" from SYS/class/tty/NAME: the USB device that
// holds the tty is the nearest folder above it that names a product.
std::string Description(const fs::path& sys, const std::string& tty) {
  std::error_code error;
  const fs::path device = fs::canonical(sys / "class" / "tty" / tty / "device", error);
  if (error) return {};
  std::string words;
  fs::path at = device;
  for (int up = 0; up < 4 && !at.empty() && at != at.root_path(); ++up, at = at.parent_path()) {
    const std::string product = FirstLine(at / "product");
    if (product.empty()) continue;
    const std::string maker = FirstLine(at / "manufacturer");
    words = maker.empty() ? product : maker + " " + product;
    break;
  }
  const fs::path driver = fs::read_symlink(device / "driver", error);
  if (!error && !driver.filename().empty()) {
    if (!words.empty()) words += ", ";
    words += "driver " + driver.filename().string();
  }
  return words;
}

}  // namespace

std::vector<SerialPortInfo> ListSerialPortsIn(const SerialPortTree& tree) {
  const fs::path dev = fs::path(tree.dev).lexically_normal();
  std::map<std::string, SerialPortInfo> ports;
  std::error_code error;
  for (fs::directory_iterator at(dev, error), end; !error && at != end; at.increment(error)) {
    const std::string name = at->path().filename().string();
    if (IsAdapterName(name)) ports[at->path().string()].name = at->path().string();
  }
  const fs::path by_id = dev / "serial" / "by-id";
  for (fs::directory_iterator at(by_id, error), end; !error && at != end; at.increment(error)) {
    std::error_code link_error;
    fs::path target = fs::read_symlink(at->path(), link_error);
    if (link_error) continue;
    if (target.is_relative()) target = (by_id / target).lexically_normal();
    SerialPortInfo& port = ports[target.string()];
    port.name = target.string();
    port.aliases.push_back(at->path().string());
  }
  std::vector<SerialPortInfo> listed;
  for (auto& [name, port] : ports) {
    std::sort(port.aliases.begin(), port.aliases.end());
    port.description = Description(tree.sys, fs::path(name).filename().string());
    listed.push_back(std::move(port));
  }
  return listed;
}

std::vector<SerialPortInfo> ListSerialPorts() { return ListSerialPortsIn({}); }

}  // namespace pixloom
