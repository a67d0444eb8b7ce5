// The link session over a port of the test's own: what it writes, what it
// tells the host and the observer, and how it ends when the user stops it or
// the port fails. Transfers over a real pseudo-terminal are the link
// commands' tests.
#include "core/link/link_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/model/picture.h"

namespace pixloom {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A port whose other end answers each write at once, by `answer`; a read
// takes what is there without waiting, as after a timeout.
class AnsweringPort final : public SerialPort {
 public:
  using Answer = std::function<Bytes(const Bytes& written)>;
  explicit AnsweringPort(Answer answer) : answer_(std::move(answer)) {}

  Result<std::size_t, SerialError> Read(std::span<std::uint8_t> out,
                                        std::chrono::milliseconds) override {
    if (read_error) return Fail(*read_error);
    std::size_t n = 0;
    while (n < out.size() && !inbox.empty()) {
      out[n++] = inbox.front();
      inbox.pop_front();
    }
    return n;
  }
  Result<void, SerialError> Write(std::span<const std::uint8_t> bytes) override {
    writes.emplace_back(bytes.begin(), bytes.end());
    for (const std::uint8_t b : answer_(writes.back())) inbox.push_back(b);
    return {};
  }

  std::deque<std::uint8_t> inbox;
  std::vector<Bytes> writes;
  std::optional<SerialError> read_error;

 private:
  Answer answer_;
};

// A calculator that receives: 0x13 to the start, `to_first_header` to the
// first picture header, 0x06 to everything else.
AnsweringPort::Answer Receiving(std::uint8_t to_first_header = 0x06) {
  return [to_first_header, headers = 0](const Bytes& written) mutable -> Bytes {
    if (written == Bytes{0x16}) return {0x13};
    if (written.size() == 50 && written[1] == 'I' && headers++ == 0) return {to_first_header};
    return {0x06};
  };
}

class Progress final : public LinkObserver {
 public:
  void OnProgress(const LinkProgress& progress) override { seen.push_back(progress); }
  std::vector<LinkProgress> seen;
};

std::vector<LinkItem> TwoPictures() {
  CalcPicture picture;
  picture.Plane(1).SetOrderByte(0, 0x81);
  return {PictureItem(1, picture), PictureItem(2, picture)};
}

TEST(LinkSession, SendsEveryItemAndTellsTheProgress) {
  AnsweringPort port(Receiving());
  Progress progress;
  LinkSendOptions options;
  options.observer = &progress;
  const auto sent = SendOverLink(port, TwoPictures(), options);
  ASSERT_TRUE(sent) << sent.error().Message();
  EXPECT_EQ(*sent, (std::vector{LinkItemOutcome::kSent, LinkItemOutcome::kSent}));
  // 0x16, then two headers and their four parts each, then the end header.
  ASSERT_EQ(port.writes.size(), 12u);
  EXPECT_EQ(port.writes.front(), Bytes{0x16});
  ASSERT_FALSE(progress.seen.empty());
  const std::size_t total = 2 * (50 + 4 * 1030) + 50;
  EXPECT_EQ(progress.seen.back().done, total);
  EXPECT_EQ(progress.seen.back().total, total);
  // Each change once, growing.
  for (std::size_t i = 1; i < progress.seen.size(); ++i)
    EXPECT_GT(progress.seen[i].done, progress.seen[i - 1].done);
}

TEST(LinkSession, AsksTheHostAboutAPictureThatExists) {
  for (const bool overwrite : {true, false}) {
    SCOPED_TRACE(overwrite);
    AnsweringPort port(Receiving(0x21));
    std::vector<std::string> asked;
    LinkSendOptions options;
    options.overwrite = [&](const std::string& name) {
      asked.push_back(name);
      return overwrite;
    };
    const auto sent = SendOverLink(port, TwoPictures(), options);
    ASSERT_TRUE(sent) << sent.error().Message();
    EXPECT_EQ(asked, std::vector<std::string>{"Picture1"});
    EXPECT_EQ(port.writes[2], Bytes{static_cast<std::uint8_t>(overwrite ? 0x06 : 0x15)});
    EXPECT_EQ(sent->front(), overwrite ? LinkItemOutcome::kSent : LinkItemOutcome::kSkipped);
    EXPECT_EQ(sent->back(), LinkItemOutcome::kSent);
  }
}

TEST(LinkSession, WithoutAHostAnExistingPictureIsSkipped) {
  AnsweringPort port(Receiving(0x21));
  const auto sent = SendOverLink(port, TwoPictures(), {});
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->front(), LinkItemOutcome::kSkipped);
}

TEST(LinkSession, ASendGivesUpWhenTheWaitIsOver) {
  AnsweringPort port([](const Bytes&) { return Bytes{}; });
  LinkSendOptions options;
  options.wait = std::chrono::milliseconds(0);
  const auto sent = SendOverLink(port, TwoPictures(), options);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), (LinkSessionError{LinkError{LinkFailure::kNoAnswer, {}}}));
  EXPECT_EQ(port.writes, std::vector<Bytes>{Bytes{0x16}});
}

TEST(LinkSession, EndsWithThePortsError) {
  const SerialError pulled{SerialFailure::kCablePulled, "/dev/ttyUSB0", "hang-up"};
  AnsweringPort port([](const Bytes&) { return Bytes{}; });
  port.read_error = pulled;
  const auto sent = SendOverLink(port, TwoPictures(), {});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), LinkSessionError{pulled});
  const auto received = ReceiveOverLink(port, {});
  ASSERT_FALSE(received);
  EXPECT_EQ(received.error(), LinkSessionError{pulled});
}

TEST(LinkSession, TheStopFlagEndsAReceiveCleanly) {
  // Stopped before anything came, and after the calculator's start.
  for (const bool started : {false, true}) {
    SCOPED_TRACE(started);
    std::atomic<bool> stop{!started};
    AnsweringPort port([&](const Bytes& written) {
      if (written == Bytes{0x13}) stop = true;  // the user presses Ctrl+C now
      return Bytes{};
    });
    if (started) port.inbox.push_back(0x16);
    LinkReceiveOptions options;
    options.stop = &stop;
    const auto received = ReceiveOverLink(port, options);
    ASSERT_FALSE(received);
    EXPECT_EQ(received.error(), LinkSessionError{LinkInterrupted{started}});
    EXPECT_THAT(received.error().Message(),
                started ? ::testing::HasSubstr("nothing of it was written")
                        : ::testing::HasSubstr("Stopped before the calculator sent anything"));
  }
}

}  // namespace
}  // namespace pixloom
