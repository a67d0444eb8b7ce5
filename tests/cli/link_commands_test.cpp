// send, receive and ports against the calculator stand-in on a
// pseudo-terminal: every job a user does, the calculator's answers and
// failures, held to the link's literal bytes and to the files the other
// commands write and read. POSIX only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "tests/cli/cli_test_util.h"
#include "tests/support/builders.h"
#include "tests/support/calculator_stand_in.h"
#include "tests/support/link_literals.h"
#include "tests/support/test_files.h"

namespace pixloom::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Bytes = std::vector<std::uint8_t>;
using Planes = std::array<Bytes, 4>;

// Standard error as a terminal shows it, written from the command's thread
// and read from the test's: it tells when the command waits for the
// calculator, as a user sees it before pressing transmit.
class WatchedText final : public std::streambuf {
 public:
  // Blocks the test's thread until the words stand somewhere in the text gathered so far, and
  // returns false if 20 seconds pass first. The condition is tested before the first sleep, so
  // words written earlier still count. The whole text is searched, so words split over two writes
  // are found once the second arrives.
  bool WaitFor(const std::string& words) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return text_.find(words) != std::string::npos; });
  }
  // Hands out a copy made under the lock, because the command's thread may still be appending when
  // the test reads.
  std::string Text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  // The buffer sets up no put area, so a character written singly arrives here and goes on through
  // xsputn. The lock is left to xsputn: std::mutex is not recursive, and taking it here as well
  // would deadlock. An end-of-file argument carries no character, so nothing is stored and not_eof
  // gives back a value that means success.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    xsputn(&one, 1);
    return c;
  }
  // Takes the whole run of characters in one go. The returned count tells the stream that nothing
  // was left over; a smaller one would make it set badbit and drop what follows.
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    {
      // The inner block ends before notify_all, so a thread woken by it can take the mutex at once
      // instead of waiting for this one to let go.
      std::lock_guard lock(mutex_);
      text_.append(text, static_cast<std::size_t>(count));
    }
    changed_.notify_all();
    return count;
  }

 private:
  // Guards text_ between the command's thread, which appends, and the test's thread, which
  // searches and copies.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string text_;
};

// What a finished run leaves behind. err holds progress lines and questions as well as errors,
// since RunAgainst declares standard error a terminal.
struct LinkRun {
  ExitStatus status;
  std::string out, err;
};

// Runs pixloom-cli in process against `stand_in`, standard error a
// terminal. The stand-in starts at once for a send, which speaks first;
// for a receive, once the command waits for the calculator.
LinkRun RunAgainst(CalculatorStandIn& stand_in, std::vector<std::string> args,
                   const std::string& typed = "", bool input_is_terminal = false) {
  const bool receives = args.front() == "receive";
  args.insert(args.begin() + 1, {"--port", stand_in.PortName()});
  std::istringstream in(typed);
  std::ostringstream out;
  WatchedText err_text;
  std::ostream err(&err_text);
  // Written by the command's thread and read after the join, which orders the two accesses, so it
  // needs no lock. The same holds for out.
  ExitStatus status = kExitOk;
  if (!receives) stand_in.Start();
  std::thread command([&] {
    status = RunCli(args, in, out, err, Terminals{input_is_terminal, true}, RealFileSystem());
  });
  if (receives) {
    EXPECT_TRUE(err_text.WaitFor("waiting for the calculator"));
    stand_in.Start();
  }
  command.join();
  stand_in.Finish();
  return {status, out.str(), err_text.Text()};
}

// The planes of a picture file's colour blocks 1 to 4, from the 64 lines of
// 32 hexadecimal digits after each "Color:N" line, in the file's order.
Planes PlanesOfFile(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  Planes planes;
  for (std::size_t at = 0; at < lines.size(); ++at) {
    // The outer loop also walks over the digit lines of a block already read. They fall out here,
    // since no line of hexadecimal digits starts with "Color:".
    if (lines[at].rfind("Color:", 0) != 0) continue;
    // The number after the six characters of "Color:" picks the plane, so the blocks may stand in
    // any order: "Color:3" fills planes[2]. It must be 1 to 4, the array having four places.
    const int colour = std::stoi(lines[at].substr(6));
    Bytes& plane = planes[static_cast<std::size_t>(colour - 1)];
    // Two digits make a byte, so a line of 32 gives 16 bytes and 64 lines give the 1,024 of a full
    // plane. A text that ends early gives a shorter plane, which then fails the comparison in the
    // calling test.
    for (std::size_t line = at + 1; line <= at + 64 && line < lines.size(); ++line)
      for (std::size_t digit = 0; digit + 1 < lines[line].size(); digit += 2)
        plane.push_back(static_cast<std::uint8_t>(std::stoi(lines[line].substr(digit, 2), 0, 16)));
  }
  return planes;
}

// The packets of a picture sent to `name` with `planes`, and the end header.
std::vector<Bytes> PictureTransfer(const std::vector<std::pair<std::string, Planes>>& pictures) {
  // Each picture adds five packets, its header and one for each of its four planes, and a single
  // end header closes the whole transfer: one picture makes 6 packets, two make 11.
  std::vector<Bytes> packets;
  for (const auto& [name, planes] : pictures) {
    packets.push_back(calculator::PictureHeader(name));
    for (int c = 1; c <= 4; ++c)
      packets.push_back(calculator::PictureData(1, c, planes[static_cast<std::size_t>(c - 1)]));
  }
  packets.push_back({kEndHeader.begin(), kEndHeader.end()});
  return packets;
}

// Strips the packets to their bytes so that a whole transfer can be compared with PictureTransfer
// in one check. The checksum_ok flags are lost here; a test that cares about them reads Packets()
// itself.
std::vector<Bytes> PacketBytes(const CalculatorStandIn& stand_in) {
  std::vector<Bytes> bytes;
  for (const ReceivedPacket& packet : stand_in.Packets()) bytes.push_back(packet.bytes);
  return bytes;
}

// Shared ground for the send and receive tests: a directory for their files and a helper that
// makes a picture file through the program's own to-cat.
class LinkCommands : public ::testing::Test {
 protected:
  // A picture file to-cat writes for the striped bitmap, to memory `memory`.
  std::string PictureFile(const std::string& name, int memory) {
    // The bitmap stays beside the picture file as name + ".bmp", and SendsABitmapAsToCatConvertsIt
    // sends it from there. The artwork is the same on each call, so files made under different
    // names hold equal planes.
    const std::string bitmap = dir_.File(name + ".bmp");
    WriteBytes(bitmap, Striped().bytes());
    const std::string file = dir_.File(name + ".Cat");
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(
        RunCli(std::vector<std::string>{"to-cat", "-m", std::to_string(memory), "-o", file, bitmap},
               in, out, err, {}, RealFileSystem()),
        kExitOk)
        << err.str();
    return file;
  }

  // Some receive tests prove that nothing was written by finding this directory empty, so they
  // must not call PictureFile, which leaves two files in it.
  TempDir dir_;
};

// --- send ---------------------------------------------------------------------

TEST_F(LinkCommands, SendsAPictureFileAsTheLinkHasIt) {
  // Memory 1 in the file is what makes the link name "Picture1" in the expected header.
  const std::string file = PictureFile("stripes", 1);
  const Planes planes = PlanesOfFile(ReadText(file));
  CalculatorStandIn stand_in;
  stand_in.ReceiveTransfer();
  const LinkRun run = RunAgainst(stand_in, {"send", file});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  ASSERT_TRUE(stand_in.Failure().empty()) << stand_in.Failure();
  const std::vector<Bytes> packets = PacketBytes(stand_in);
  ASSERT_FALSE(packets.empty());
  // Picture1's header, checksum 0x4B, byte for byte.
  EXPECT_EQ(packets.front(), Bytes(kPicture1Header.begin(), kPicture1Header.end()));
  // The 4,220 bytes in the progress line below are these six packets: two headers of 50 bytes and
  // four data packets of 1,030, each with 5 bytes in front of its 1,024 of plane and a checksum
  // behind.
  EXPECT_EQ(packets, PictureTransfer({{"Picture1", planes}}));
  for (const ReceivedPacket& packet : stand_in.Packets()) EXPECT_TRUE(packet.checksum_ok);
  // Progress on the terminal: bytes and percentage.
  EXPECT_THAT(run.err, HasSubstr("sending: 4,220 of 4,220 bytes, 100 %"));
}

// The file is made for memory 2 and sent with -m 5, so a header naming Picture5 can come from the
// option alone. The planes must still be the file's, and the text read before the run must match
// afterwards, time line included.
TEST_F(LinkCommands, MemorySendsTheOnePictureThereAndLeavesTheFile) {
  const std::string file = PictureFile("stripes", 2);
  const std::string before = ReadText(file);
  CalculatorStandIn stand_in;
  stand_in.ReceiveTransfer();
  const LinkRun run = RunAgainst(stand_in, {"send", "-m", "5", file});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(PacketBytes(stand_in), PictureTransfer({{"Picture5", PlanesOfFile(before)}}));
  EXPECT_EQ(ReadText(file), before);
}

// The picture file and the sent bitmap share one source, and both use memory 3. The planes to-cat
// wrote are therefore the ones that send has to produce from the bitmap by itself.
TEST_F(LinkCommands, SendsABitmapAsToCatConvertsIt) {
  const std::string made = PictureFile("stripes", 3);
  const std::string bitmap = dir_.File("stripes.bmp");
  CalculatorStandIn stand_in;
  stand_in.ReceiveTransfer();
  const LinkRun run = RunAgainst(stand_in, {"send", "-m", "3", bitmap});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(PacketBytes(stand_in), PictureTransfer({{"Picture3", PlanesOfFile(ReadText(made))}}));
}

#ifdef PIXLOOM_IMPORT
TEST_F(LinkCommands, SendsAnyOtherPictureAsImportMakesIt) {
  // A PNG of the striped picture, drawn by to-bmp, and import's picture file of it.
  const std::string cat = PictureFile("stripes", 1);
  const std::string png = dir_.File("stripes.png");
  const std::string imported = dir_.File("imported.Cat");
  // The order matters: to-bmp draws the PNG that import then reads. Both import here and send
  // below get "--dither none", so that the same conversion is compared on each side.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"to-bmp", "--format", "png", "-o", png, cat},
        std::vector<std::string>{"import", "--dither", "none", "-o", imported, png}}) {
    std::istringstream in;
    std::ostringstream out, err;
    ASSERT_EQ(RunCli(args, in, out, err, {}, RealFileSystem()), kExitOk) << err.str();
  }
  CalculatorStandIn stand_in;
  stand_in.ReceiveTransfer();
  const LinkRun run = RunAgainst(stand_in, {"send", "--dither", "none", png});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(PacketBytes(stand_in),
            PictureTransfer({{"Picture1", PlanesOfFile(ReadText(imported))}}));
}
#endif

TEST_F(LinkCommands, RefusesABackupAndSaysWhy) {
  const std::string backup = dir_.File("backup.cat");
  WriteText(backup, BackupText(BackupImage(SixPictures())));
  // No steps are scripted, so a single byte from the program would show up in Received(). The
  // refusal must come before the link is used.
  CalculatorStandIn stand_in;  // never spoken to
  const LinkRun run = RunAgainst(stand_in, {"send", backup});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_THAT(run.err, HasSubstr("A backup is not sent: how a backup is restored"));
  EXPECT_TRUE(stand_in.Received().empty());
}

// The calculator's "already exists" for the first of two pictures.
struct ExistsCase {
  const char* name;
  std::vector<std::string> options;
  std::string typed;
  bool terminal;
  std::uint8_t choice;  // what the program answers the 0x21
  ExitStatus status;
  const char* said;
};

// GoogleTest finds PrintTo by the type's namespace and shows the case by name when a test fails;
// without it, a struct like this is printed as raw bytes.
void PrintTo(const ExistsCase& c, std::ostream* os) { *os << c.name; }

// LinkCommands already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class AlreadyExists : public LinkCommands, public ::testing::WithParamInterface<ExistsCase> {};

TEST_P(AlreadyExists, AsksAndSkipsADeclinedPicture) {
  const ExistsCase& c = GetParam();
  const std::string first = PictureFile("first", 1);
  const std::string second = PictureFile("second", 2);
  CalculatorStandIn stand_in;
  // The list scripts one answer, "already exists" for the first header. The cases go on to expect
  // Picture2 with its planes whatever was chosen for Picture1.
  stand_in.ReceiveTransfer({calculator::kExists});
  std::vector<std::string> args{"send"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.insert(args.end(), {first, second});
  const LinkRun run = RunAgainst(stand_in, args, c.typed, c.terminal);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_THAT(run.err, HasSubstr(c.said));
  ASSERT_TRUE(stand_in.Failure().empty()) << stand_in.Failure();
  const Bytes received = stand_in.Received();
  // 0x16 (once or more), the first header, then the choice.
  const std::size_t header =
      static_cast<std::size_t>(std::find(received.begin(), received.end(), ':') - received.begin());
  // A header packet is 50 bytes long, so the choice is the byte 50 places after its ':'. If no ':'
  // was received, find gives the end, header equals received.size(), and the test stops here
  // before indexing past the data.
  ASSERT_GT(received.size(), header + 50);
  EXPECT_EQ(received[header + 50], c.choice);
  // One set of planes serves both pictures, since PictureFile draws the same stripes for "first"
  // and "second".
  const Planes planes = PlanesOfFile(ReadText(first));
  std::vector<Bytes> expected = c.choice == calculator::kAccepted
                                    ? PictureTransfer({{"Picture1", planes}, {"Picture2", planes}})
                                    : PictureTransfer({{"Picture2", planes}});
  // A declined picture still leaves its header on the link, because the question is asked after it
  // was sent. The declined run is thus 7 packets: the header of Picture1, five for Picture2 and
  // the end header, against 11 when the overwrite is accepted.
  if (c.choice != calculator::kAccepted)
    expected.insert(expected.begin(), calculator::PictureHeader("Picture1"));
  EXPECT_EQ(PacketBytes(stand_in), expected);
}

// The four cases cross the two ways to accept with the two ways to decline. A declined picture
// makes the run end with kExitFailed even though the other one was sent.
INSTANTIATE_TEST_SUITE_P(
    Answers, AlreadyExists,
    ::testing::Values(
        ExistsCase{"yes_flag", {"-y"}, "", false, calculator::kAccepted, kExitOk, "100 %"},
        ExistsCase{"no_terminal",
                   {},
                   "",
                   false,
                   calculator::kSkip,
                   kExitFailed,
                   "answered No: no terminal to ask"},
        ExistsCase{"typed_yes",
                   {},
                   "y\n",
                   true,
                   calculator::kAccepted,
                   kExitOk,
                   "CatFile: 'Picture1'\nalready exist, Overwrite? (y/n)"},
        ExistsCase{"typed_no",
                   {},
                   "n\n",
                   true,
                   calculator::kSkip,
                   kExitFailed,
                   "Picture1: not sent; the calculator keeps its own."}),
    [](const auto& info) { return std::string(info.param.name); });

// The calculator's other answers, and none.
struct RefusalCase {
  // Also the last part of the test's name, through the lambda given to INSTANTIATE_TEST_SUITE_P,
  // so it must be unique in the list and made of letters, digits and underscores.
  const char* name;
  std::vector<std::optional<std::uint8_t>> answers;
  const char* said;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SendRefused : public LinkCommands, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SendRefused, SaysWhatToDo) {
  const RefusalCase& c = GetParam();
  const std::string file = PictureFile("stripes", 1);
  CalculatorStandIn stand_in;
  stand_in.ReceiveTransfer(c.answers);
  const LinkRun run = RunAgainst(stand_in, {"send", file});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_THAT(run.err, HasSubstr(c.said));
}

// The position of the last answer decides where the transfer breaks: "refused_header" at the
// header, "wrong_checksum" at the first data packet, "refused_part" at the second. The two
// refusals must give the same message.
INSTANTIATE_TEST_SUITE_P(
    Answers, SendRefused,
    ::testing::Values(
        RefusalCase{"refused_header",
                    {calculator::kRefused},
                    "The calculator refused Picture1: its memory is full"},
        RefusalCase{"refused_part",
                    {calculator::kAccepted, calculator::kAccepted, calculator::kRefused},
                    "The calculator refused Picture1: its memory is full"},
        RefusalCase{"wrong_checksum",
                    {calculator::kAccepted, calculator::kWrongChecksum},
                    "The calculator found a wrong checksum in Picture1: send it again."},
        RefusalCase{"quiet", {std::nullopt}, "went quiet in the middle of the transfer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkCommands, GivesUpWhenNoCalculatorAnswers) {
  const std::string file = PictureFile("stripes", 1);
  CalculatorStandIn stand_in;
  stand_in.Expect(1);  // hears the 0x16, answers nothing
  // The short --wait keeps the test quick: the program gives up after 0.2 seconds instead of its
  // usual time.
  const LinkRun run = RunAgainst(stand_in, {"send", "--wait", "0.2", file});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_THAT(run.err, HasSubstr("No answer from the calculator: is the calculator in Receive "
                                 "mode, and the plug pushed in until it clicks?"));
}

TEST_F(LinkCommands, SaysSoWhenTheCableIsPulledMidTransfer) {
  const std::string file = PictureFile("stripes", 1);
  CalculatorStandIn stand_in;
  // The script takes the start byte and the whole 50-byte header, then 100 bytes of the first
  // 1,030-byte data packet before it hangs up, so the break falls inside a packet and not between
  // two.
  stand_in.Expect(1)
      .Send({calculator::kEstablished})
      .Expect(50)
      .Send({calculator::kAccepted})
      .Expect(100)
      .HangUp();
  const LinkRun run = RunAgainst(stand_in, {"send", file});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_THAT(run.err, HasSubstr("was the link cable or its adapter pulled out?"));
}

TEST_F(LinkCommands, NamesAPortThatIsNotThere) {
  const std::string file = PictureFile("stripes", 1);
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(RunCli(std::vector<std::string>{"send", "--port", dir_.File("ttyUSB9"), file}, in, out,
                   err, {}, RealFileSystem()),
            kExitFailed);
  EXPECT_THAT(err.str(), HasSubstr("There is no serial port " + dir_.File("ttyUSB9")));
}

// --- receive ------------------------------------------------------------------

StandInPicture StandInPictureOf(const std::string& name, const Planes& planes) {
  return StandInPicture{name, planes};
}

TEST_F(LinkCommands, AFileSentAndReceivedBackIsTheSamePictureFile) {
  const std::string file = PictureFile("stripes", 3);
  CalculatorStandIn calculator_in;
  calculator_in.ReceiveTransfer();
  ASSERT_EQ(RunAgainst(calculator_in, {"send", file}).status, kExitOk);
  const std::vector<ReceivedPacket> taken = calculator_in.Packets();
  // Header, four planes and end header. The count is asserted because the loop below indexes
  // packets 1 to 4 without a check.
  ASSERT_EQ(taken.size(), 6u);
  Planes planes;
  for (std::size_t c = 0; c < 4; ++c)
    planes[c].assign(taken[c + 1].bytes.begin() + 5, taken[c + 1].bytes.end() - 1);

  CalculatorStandIn calculator_out;
  calculator_out.SendPictures({StandInPictureOf("Picture3", planes)});
  const std::string base = dir_.File("back");
  const LinkRun run = RunAgainst(calculator_out, {"receive", "-o", base});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  ASSERT_TRUE(calculator_out.Failure().empty()) << calculator_out.Failure();
  // The file to-cat wrote, but for its time line.
  EXPECT_EQ(WithoutTime(ReadText(base + "3.Cat")), WithoutTime(ReadText(file)));
}

TEST_F(LinkCommands, ReceivesPicturesUnderTheNamesAUserExpects) {
  Planes first, second;
  // The seeds 1 to 3 and 7 to 9 do not overlap, so planes swapped between the two pictures or
  // between colours would show up, as long as TestPlane differs by seed.
  for (std::size_t c = 0; c < 3; ++c) {
    first[c] = TestPlane(static_cast<std::uint8_t>(c + 1));
    second[c] = TestPlane(static_cast<std::uint8_t>(c + 7));
  }
  first[3] = second[3] = Bytes(1024, 0);
  CalculatorStandIn stand_in;
  stand_in.SendPictures(
      {StandInPictureOf("Picture2", first), StandInPictureOf("Picture6", second)});
  // Without -o the files land in the current directory, which belongs to the whole process. It is
  // moved for the run and put back before the checks, so that a failing one cannot leave later
  // tests in the wrong place.
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  const LinkRun run = RunAgainst(stand_in, {"receive"});
  std::filesystem::current_path(was);
  EXPECT_EQ(run.status, kExitOk) << run.err;
  EXPECT_EQ(PlanesOfFile(ReadText(dir_.File("Picture2.Cat"))), first);
  EXPECT_EQ(PlanesOfFile(ReadText(dir_.File("Picture6.Cat"))), second);
}

TEST_F(LinkCommands, NeverReplacesAFileWithoutTheQuestion) {
  Planes planes;
  for (std::size_t c = 0; c < 4; ++c) planes[c] = Bytes(1024, c == 3 ? 0 : 0x55);
  const std::string base = dir_.File("kept");
  WriteText(base + "1.Cat", "mine");
  // The run without -y must come first: "mine" is written once, before the loop, and the run with
  // -y replaces it.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "-y" : "no terminal");
    CalculatorStandIn stand_in;
    stand_in.SendPictures({StandInPictureOf("Picture1", planes)});
    std::vector<std::string> args{"receive", "-o", base};
    if (yes) args.push_back("-y");
    const LinkRun run = RunAgainst(stand_in, args);
    EXPECT_EQ(run.status, yes ? kExitOk : kExitFailed);
    if (yes) {
      EXPECT_EQ(PlanesOfFile(ReadText(base + "1.Cat")), planes);
    } else {
      EXPECT_EQ(ReadText(base + "1.Cat"), "mine");
      EXPECT_THAT(run.err, HasSubstr("answered No"));
    }
  }
}

TEST_F(LinkCommands, ReceivesABackupThatExtractReads) {
  // The image is built from these pictures and kept beside them, so what extract writes can be
  // held against the source and not against another output of the program.
  const std::array<CalcPicture, 6> pictures = SixPictures();
  const Bytes image = BackupImage(pictures);
  CalculatorStandIn stand_in;
  stand_in.SendBackup("GY355", image);
  const std::string backup = dir_.File("memory.cat");
  const LinkRun run = RunAgainst(stand_in, {"receive", "-o", backup});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  ASSERT_TRUE(stand_in.Failure().empty()) << stand_in.Failure();
  // Its picture memories, as extract writes them, hold the pictures sent.
  std::istringstream in;
  std::ostringstream out, err;
  ASSERT_EQ(RunCli(std::vector<std::string>{"extract", "-o", dir_.File("m"), backup}, in, out, err,
                   {}, RealFileSystem()),
            kExitOk)
      << err.str();
  // Memory k is written as "m" followed by k and sits at pictures[k - 1]. Steps of 97 sample 11
  // bytes of a plane, from 0 to 970, for each of three planes.
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    const Planes planes = PlanesOfFile(ReadText(dir_.File("m" + std::to_string(k) + ".Cat")));
    const CalcPicture& picture = pictures[static_cast<std::size_t>(k - 1)];
    for (int c = 1; c <= 3; ++c)
      for (int n = 0; n < 1024; n += 97)
        EXPECT_EQ(planes[static_cast<std::size_t>(c - 1)][static_cast<std::size_t>(n)],
                  picture.Plane(c).OrderByte(n));
  }
}

// A screen capture whose blue sheet sets the top-left pixel alone, its
// orange sheet the bottom-right one, its white sheet every pixel.
std::vector<std::pair<std::uint8_t, Bytes>> CaptureSheets() {
  // A pixel's byte is at (15 - x / 8) * 64 + y. For (0, 0) that gives 960, and for (127, 63) it
  // gives 63; within the byte, 0x80 is the left pixel and 0x01 the right one.
  Bytes blue(1024, 0), orange(1024, 0), white(1024, 0xFF);
  // Byte columns from the right, each from the top row down; the leftmost
  // pixel in the high bit.
  blue[15 * 64 + 0] = 0x80;    // column 15 holds x = 0 to 7; row 0
  orange[0 * 64 + 63] = 0x01;  // column 0 holds x = 120 to 127; row 63
  // The white sheet covers the full screen and is listed last, so painting the sheets over one
  // another in this order would bury both dots. The test below needs them to stay visible.
  return {{1, blue}, {4, orange}, {3, white}};
}

TEST_F(LinkCommands, ReceivesAScreenCaptureAsAPictureFile) {
  CalculatorStandIn stand_in;
  stand_in.SendCapture(CaptureSheets());
  const LinkRun run = RunAgainst(stand_in, {"receive", "-o", dir_.File("screen")});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  // to-bmp draws it: blue at the top left, orange at the bottom right,
  // white between.
  std::istringstream in;
  std::ostringstream out, err;
  ASSERT_EQ(RunCli(std::vector<std::string>{"to-bmp", dir_.File("screen1.Cat")}, in, out, err, {},
                   RealFileSystem()),
            kExitOk)
      << err.str();
  // The neighbours (1, 0) and (127, 62) must be white, which catches a dot that is spread along
  // its byte or placed a row too high. The two dots must also differ from each other, so swapped
  // or merged colours fail.
  const auto bitmap = DecodeBitmap(ReadBytes(dir_.File("screen1.bmp")));
  ASSERT_TRUE(bitmap);
  const Rgb white = bitmap->At(64, 32);
  EXPECT_NE(bitmap->At(0, 0), white);
  EXPECT_NE(bitmap->At(127, 63), white);
  EXPECT_NE(bitmap->At(0, 0), bitmap->At(127, 63));
  EXPECT_EQ(bitmap->At(1, 0), white);
  EXPECT_EQ(bitmap->At(127, 62), white);
}

#ifdef PIXLOOM_IMPORT
TEST_F(LinkCommands, ReceivesAScreenCaptureAsAPng) {
  CalculatorStandIn stand_in;
  stand_in.SendCapture(CaptureSheets(), false);
  const LinkRun run = RunAgainst(stand_in, {"receive", "--format", "png", "--look", "calculator",
                                            "--scale", "2", "-o", dir_.File("screen")});
  EXPECT_EQ(run.status, kExitOk) << run.err;
  const Bytes png = ReadBytes(dir_.File("screen1.png"));
  // The checks below read up to byte 23. The letters "PNG" follow the first signature byte, and
  // the width and height are big-endian at 16 and 20: 0, 0, 1, 0 is 256, twice the 128 pixels of
  // the screen, as --scale 2 asks.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(Bytes(png.begin() + 1, png.begin() + 4), (Bytes{'P', 'N', 'G'}));
  // IHDR: 256 x 128.
  EXPECT_EQ(Bytes(png.begin() + 16, png.begin() + 24), (Bytes{0, 0, 1, 0, 0, 0, 0, 128}));
}
#endif

// A header the receive refuses: its bytes, the answer, the message.
struct RefusedHeaderCase {
  const char* name;
  Bytes header;
  std::uint8_t answer;
  const char* said;
};

void PrintTo(const RefusedHeaderCase& c, std::ostream* os) { *os << c.name; }

// A program's header: "TXT", 0x00, "PG", then 0xFF, sealed.
Bytes ProgramHeader() {
  Bytes header{':', 'T', 'X', 'T', 0x00, 'P', 'G'};
  // Keeps the seven bytes set above and fills up to 49 with 0xFF; the checksum then makes 50. It
  // is taken over the bytes after the ':' and is correct here, so the type is the one thing left
  // to refuse.
  header.resize(49, 0xFF);
  header.push_back(calculator::Checksum(std::span(header).subspan(1)));
  return header;
}

Bytes PictureHeaderWithWrongChecksum() {
  Bytes header = calculator::PictureHeader("Picture1");
  // Flipping one bit is certain to change the checksum, whatever its value, while the rest of the
  // header stays that of a valid picture.
  header.back() ^= 0x01;
  return header;
}

class ReceiveRefused : public LinkCommands,
                       public ::testing::WithParamInterface<RefusedHeaderCase> {};

TEST_P(ReceiveRefused, AnswersAndSaysWhy) {
  const RefusedHeaderCase& c = GetParam();
  CalculatorStandIn stand_in;
  stand_in.Send({calculator::kStart}).Expect(1).Send(c.header).Expect(1);
  const LinkRun run = RunAgainst(stand_in, {"receive", "-o", dir_.File("x")});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_THAT(run.err, HasSubstr(c.said));
  EXPECT_EQ(stand_in.Received(), (Bytes{calculator::kEstablished, c.answer}));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ReceiveRefused,
    ::testing::Values(RefusedHeaderCase{"program", ProgramHeader(), calculator::kRefused,
                                        "The calculator sent data of the type TXT PG"},
                      RefusedHeaderCase{
                          "wrong_checksum", PictureHeaderWithWrongChecksum(),
                          calculator::kWrongChecksum,
                          "A packet from the calculator has a wrong checksum: start the "
                          "transfer again."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkCommands, ACablePulledMidTransferLeavesNoFile) {
  Planes planes;
  for (std::size_t c = 0; c < 4; ++c) planes[c] = TestPlane(static_cast<std::uint8_t>(c));
  const Bytes part = calculator::PictureData(1, 1, planes[0]);
  CalculatorStandIn stand_in;
  // The header is accepted and 500 of the first data packet's 1,030 bytes arrive before the line
  // drops. The directory must be empty afterwards, so a half-received picture leaves no partial
  // file either.
  stand_in.Send({calculator::kStart})
      .Expect(1)
      .Send(calculator::PictureHeader("Picture1"))
      .Expect(1)
      .Send(Bytes(part.begin(), part.begin() + 500))
      .HangUp();
  const LinkRun run = RunAgainst(stand_in, {"receive", "-o", dir_.File("cut")});
  EXPECT_EQ(run.status, kExitFailed);
  EXPECT_THAT(run.err, HasSubstr("pulled out"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path())) << run.err;
}

// --- ports and the command lines ---------------------------------------------

TEST(LinkCommandLines, AreParsedOrRefused) {
  // args must not be empty, since the trace line in the loop uses its first and last entries.
  struct Case {
    std::vector<std::string> args;
    const char* refusal;  // nullptr: parsed
  };
  // The --wait cases mark the limits: 3600 passes and 3600.5 does not, a fourth decimal is
  // refused, and so is a point without digits.
  const Case cases[] = {
      {{"send", "--wait", "0.2", "a.cat"}, nullptr},
      {{"send", "--wait", "3600", "--stop-bits", "1", "a.cat"}, nullptr},
      {{"send", "--wait", "1.2345", "a.cat"}, "invalid time '1.2345' for --wait"},
      {{"send", "--wait", "3600.5", "a.cat"}, "invalid time '3600.5' for --wait"},
      {{"send", "--wait", ".", "a.cat"}, "invalid time '.' for --wait"},
      {{"send", "-m", "2", "a.cat", "b.cat"}, "-m/--memory sends one picture"},
      {{"send", "--stop-bits", "3", "a.cat"}, "invalid stop-bits '3'"},
      {{"send"}, "no input files"},
      {{"receive"}, nullptr},
      {{"receive", "a.cat"}, "receive takes no file names, not 'a.cat'"},
      {{"receive", "--scale", "2"}, "--look and --scale draw a screen capture"},
      {{"receive", "-o", "-"}, "receive writes files"},
      {{"ports"}, nullptr},
      {{"ports", "x"}, "ports takes no file names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const ParsedArgs parsed = ParseArgs(c.args);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(parsed);
    } else {
      // A fatal check, because error() is read on the next line and has a meaning only when the
      // parse failed.
      ASSERT_FALSE(parsed);
      EXPECT_THAT(parsed.error().message, HasSubstr(c.refusal));
    }
  }
  // Seconds on the command line become whole milliseconds, 0.25 giving 250. Three decimals are
  // therefore the finest that fit, in line with the refusal of 1.2345 above.
  const ParsedArgs wait = ParseArgs(std::vector<std::string>{"send", "--wait", "0.25", "a"});
  ASSERT_TRUE(wait);
  EXPECT_EQ(std::get<SendArgs>(*wait).wait_ms, 250);
}

// Which ports exist depends on the machine, so the output is not checked; a machine with none must
// still give status 0.
TEST(LinkCommandLines, PortsListsWithoutFailing) {
  const ProcessResult run = RunPixloomCli({"ports"});
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
}  // namespace pixloom::testing
