// The completions for bash and zsh are kept by hand beside the program; the
// options they offer must be the ones the commands' tables of options give
// (the tables that the parsing and --help, and so the manual page, come
// from): every command, every option in both spellings, whether it takes a
// value, and the choices or the range of numbers it takes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/args.h"

namespace pixloom {
namespace {

using Words = std::vector<std::string>;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Words Split(const std::string& text, char separator) {
  Words words;
  std::istringstream in(text);
  for (std::string word; std::getline(in, word, separator);)
    if (!word.empty()) words.push_back(word);
  return words;
}

Words SplitBlanks(const std::string& text) {
  std::istringstream in(text);
  Words words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The text from `start` to the first `end` after it; empty without them.
std::string Between(const std::string& text, const std::string& start, const std::string& end) {
  const std::size_t from = text.find(start);
  if (from == std::string::npos) return {};
  const std::size_t to = text.find(end, from + start.size());
  return text.substr(from + start.size(), to == std::string::npos ? to : to - from - start.size());
}

// The values an option takes as a completion offers them: its choices, or
// every number of its range; empty for one that takes text or a file name.
Words ValuesOf(const OptionDoc& option) {
  if (option.value.find('|') != std::string_view::npos)
    return Split(std::string(option.value), '|');
  Words numbers;
  for (int n = option.least; n <= option.most && option.most > 0; ++n)
    numbers.push_back(std::to_string(n));
  return numbers;
}

std::set<std::string> SpellingsOf(const std::vector<OptionDoc>& options) {
  std::set<std::string> spellings;
  for (const OptionDoc& option : options) {
    if (option.short_name != '\0') spellings.insert(std::string("-") + option.short_name);
    spellings.insert("--" + std::string(option.long_name));
  }
  return spellings;
}

Words CommandNames() {
  Words names;
  for (const CommandDoc& command : CommandDocs()) names.emplace_back(command.name);
  return names;
}

// A case branch of a shell script: the patterns it is for and its body.
struct Branch {
  Words patterns;
  std::string body;
};

// The branches of a `case ... in` block, each up to its ";;".
std::vector<Branch> Branches(const std::string& block) {
  static const std::regex kPattern(R"(^\s*([^\s()][^()]*)\)\s*$)");
  std::vector<Branch> branches;
  std::istringstream in(block);
  bool open = false;
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (!open && std::regex_match(line, match, kPattern)) {
      Words patterns;
      for (const std::string& pattern : Split(match[1].str(), '|'))
        for (const std::string& word : SplitBlanks(pattern)) patterns.push_back(word);
      branches.push_back(Branch{patterns, {}});
      open = true;
      continue;
    }
    if (!open) continue;
    branches.back().body += line + "\n";
    if (line.find(";;") != std::string::npos) open = false;
  }
  return branches;
}

const Branch* BranchFor(const std::vector<Branch>& branches, const std::string& word) {
  for (const Branch& branch : branches)
    for (const std::string& pattern : branch.patterns)
      if (pattern == word) return &branch;
  return nullptr;
}

TEST(BashCompletion, OffersTheOptionsOfEachCommandsTable) {
  const std::string script = ReadFile(PIXLOOM_COMPLETIONS "/pixloom-cli.bash");
  ASSERT_FALSE(script.empty());
  EXPECT_EQ(SplitBlanks(Between(script, "local commands=\"", "\"")), CommandNames());

  const std::vector<Branch> commands = Branches(Between(script, "case $command in", "esac"));
  const std::vector<Branch> values = Branches(Between(script, "case $prev in", "esac"));
  for (const CommandDoc& command : CommandDocs()) {
    SCOPED_TRACE(std::string(command.name));
    const Branch* branch = BranchFor(commands, std::string(command.name));
    ASSERT_NE(branch, nullptr);
    const Words offered = SplitBlanks(Between(branch->body, "options=\"", "\""));
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), SpellingsOf(command.options));

    for (const OptionDoc& option : command.options) {
      const std::string name = "--" + std::string(option.long_name);
      SCOPED_TRACE(name);
      const Branch* value = BranchFor(values, name);
      // A flag's value is not completed: what follows it is the next word.
      if (option.value.empty()) {
        EXPECT_EQ(value, nullptr);
        continue;
      }
      ASSERT_NE(value, nullptr);
      if (option.short_name != '\0') {
        EXPECT_THAT(value->patterns, testing::Contains(std::string("-") + option.short_name));
      }
      const Words wanted = ValuesOf(option);
      if (wanted.empty()) continue;
      // The branch may hold several lists, one for each command.
      std::vector<Words> lists;
      static const std::regex kList(R"re(compgen -W "([^"]*)")re");
      for (std::sregex_iterator it(value->body.begin(), value->body.end(), kList), end; it != end;
           ++it)
        lists.push_back(SplitBlanks((*it)[1].str()));
      EXPECT_THAT(lists, testing::Contains(wanted));
    }
  }
}

// One option of a zsh _arguments line: taking a value when its name ends in
// "=" or "+", and the values listed after its description.
struct ZshOption {
  bool takes_value = false;
  Words values;
};

// The options the _arguments lines of `text` name, by each spelling.
std::map<std::string, ZshOption> ZshOptions(const std::string& text) {
  std::map<std::string, ZshOption> options;
  // {-m+,--memory=}'[...]:memory:(1 2 3)' or '--look=[...]:look:(a b)'.
  static const std::regex kArgumentLine(
      R"((?:\{(-\w)([+=]?),(--[\w-]+)([+=]?)\}'|(?:^|[^\w-])(--[\w-]+)(=?))\[[^\]]*\](?::[^:']*:\(([^)]*)\))?)");
  for (std::sregex_iterator it(text.begin(), text.end(), kArgumentLine), end; it != end; ++it) {
    const std::smatch& match = *it;
    ZshOption option;
    option.values = SplitBlanks(match[7].str());
    if (match[3].matched) {
      option.takes_value = match[4].length() > 0;
      options[match[1].str()] = ZshOption{match[2].length() > 0, option.values};
      options[match[3].str()] = option;
    } else {
      option.takes_value = match[6].length() > 0;
      options[match[5].str()] = option;
    }
  }
  return options;
}

TEST(ZshCompletion, OffersTheOptionsOfEachCommandsTable) {
  const std::string script = ReadFile(PIXLOOM_COMPLETIONS "/_pixloom-cli");
  ASSERT_FALSE(script.empty());
  Words names;
  static const std::regex kCommand(R"('([a-z-]+):)");
  const std::string listed = Between(script, "commands=(", ")\n");
  for (std::sregex_iterator it(listed.begin(), listed.end(), kCommand), end; it != end; ++it)
    names.push_back((*it)[1].str());
  EXPECT_EQ(names, CommandNames());

  const std::string common = Between(script, "common=(", "\n      )");
  const std::string drawing = Between(script, "drawing=(", "\n      )");
  const std::vector<Branch> commands = Branches(Between(script, "case $words[1] in", "esac"));
  for (const CommandDoc& command : CommandDocs()) {
    SCOPED_TRACE(std::string(command.name));
    const Branch* branch = BranchFor(commands, std::string(command.name));
    ASSERT_NE(branch, nullptr);
    std::string lines = branch->body;
    if (lines.find("$common") != std::string::npos) lines += common;
    if (lines.find("$drawing") != std::string::npos) lines += drawing;
    const std::map<std::string, ZshOption> offered = ZshOptions(lines);
    std::set<std::string> spellings;
    for (const auto& [spelling, option] : offered) spellings.insert(spelling);
    EXPECT_EQ(spellings, SpellingsOf(command.options));

    for (const OptionDoc& option : command.options) {
      const std::string name = "--" + std::string(option.long_name);
      SCOPED_TRACE(name);
      const auto found = offered.find(name);
      if (found == offered.end()) continue;  // reported above
      EXPECT_EQ(found->second.takes_value, !option.value.empty());
      if (option.short_name != '\0') {
        const auto short_form = offered.find(std::string("-") + option.short_name);
        if (short_form != offered.end()) {
          EXPECT_EQ(short_form->second.takes_value, !option.value.empty());
        }
      }
      if (const Words wanted = ValuesOf(option); !wanted.empty()) {
        EXPECT_EQ(found->second.values, wanted);
      }
    }
  }
}

}  // namespace
}  // namespace pixloom
