/*
 * Checks ParseArgs by feeding it argument lists that begin at the command, with no program name,
 * and comparing the whole outcome with an expected value. Flattened folds a successful parse and a
 * usage error into one Answer, so the tables of ArgsCase rows can expect either, and one
 * parameterized test serves those tables. KindCase rows go a step further and pass the parsed
 * arguments to OutputKindOf. The last test searches the help and usage texts for option and
 * command names.
 */
#include "cli/args.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace pixloom {

// What ParseArgs gives, in one variant: a command's arguments, the help, the
// version or the usage error, to be written and compared as one value.
using Answer = CommandArgs::Variant<ShowHelp, ShowVersion, UsageError>;

// A failed parse turns into the UsageError alternative of Answer, and a successful one keeps the
// alternative it had. An empty list therefore flattens to UsageError{"missing command"} and
// {"--version"} to ShowVersion{}, and both can be compared with one EXPECT_EQ.
Answer Flattened(const ParsedArgs& parsed) {
  if (!parsed) return parsed.error();
  // The lambda names Answer as its return type because std::visit wants one type from all
  // alternatives; without it the alternatives would return their own types and the call would not
  // compile.
  return std::visit([](const auto& value) -> Answer { return value; }, *parsed);
}

// Readable failure output for the parsed values.
void PrintTo(const Answer& parsed, std::ostream* os) {
  // This overload stays outside the unnamed namespace below. gtest finds PrintTo by
  // argument-dependent lookup through the pixloom types among the alternatives, and that lookup
  // does not reach into an unnamed namespace.
  std::visit(
      [os](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // The branches are chosen at compile time because they name fields the other types lack; a
        // plain if would not compile. An absent creator prints as a bare -, a given one in quotes,
        // so that the empty text of --creator= shows as '' and can be told from no creator.
        if constexpr (std::is_same_v<T, ToCatArgs>) {
          *os << "to-cat{memory=" << v.memory << " output=" << v.output.value_or("-")
              << " casio=" << v.casio_palette << " b2b=" << v.black_to_blue
              << " creator=" << (v.creator ? "'" + *v.creator + "'" : "-") << " yes=" << v.yes
              << " ignore=" << v.ignore_invalid << " inputs=";
          for (const auto& i : v.inputs) *os << "[" << i << "]";
          *os << "}";
        } else if constexpr (std::is_same_v<T, ToBmpArgs>) {
          *os << "to-bmp{output=" << v.output.value_or("-") << " yes=" << v.yes
              << " keep=" << v.keep_temp << " format=" << v.format.value_or("-")
              << " look=" << v.look << " scale=" << v.scale << " inputs=";
          for (const auto& i : v.inputs) *os << "[" << i << "]";
          *os << "}";
        } else if constexpr (std::is_same_v<T, InfoArgs> || std::is_same_v<T, CheckArgs>) {
          *os << (std::is_same_v<T, InfoArgs> ? "info" : "check") << "{json=" << v.json
              << " inputs=";
          for (const auto& i : v.inputs) *os << "[" << i << "]";
          *os << "}";
        } else if constexpr (std::is_same_v<T, ExtractArgs>) {
          *os << "extract{output=" << v.output.value_or("-") << " yes=" << v.yes
              << " nonempty=" << v.nonempty << " format=" << v.format.value_or("-")
              << " look=" << v.look << " scale=" << v.scale << " inputs=";
          for (const auto& i : v.inputs) *os << "[" << i << "]";
          *os << "}";
        } else if constexpr (std::is_same_v<T, ImportArgs>) {
          *os << "import{memory=" << v.memory << " output=" << v.output.value_or("-")
              << " creator=" << (v.creator ? "'" + *v.creator + "'" : "-") << " yes=" << v.yes
              << " bmp=" << v.bmp << " fit=" << v.fit << " dither=" << v.dither
              << " look=" << v.look << " inputs=";
          for (const auto& i : v.inputs) *os << "[" << i << "]";
          *os << "}";
        } else if constexpr (std::is_same_v<T, ShowHelp>) {
          *os << "help{" << v.command << "}";
        } else if constexpr (std::is_same_v<T, ShowVersion>) {
          *os << "version";
        } else if constexpr (std::is_same_v<T, UsageError>) {
          *os << "usage error{" << v.message << "}";
        } else {
          // A command not written out above: its inputs.
          *os << "command{inputs=";
          // A new command reaches this branch without a change here as long as its arguments have
          // an inputs list; a type without one stops the build, which is the sign to add a branch.
          for (const auto& i : v.inputs) *os << "[" << i << "]";
          *os << "}";
        }
      },
      parsed);
}

namespace {

struct ArgsCase {
  // Becomes the last part of the test's name, so it has to be unique within its table and made of
  // letters, digits and underscores, as gtest demands; a blank or a dash would stop the test
  // program at startup.
  const char* name;
  std::vector<std::string> argv;
  // Compared as a whole, so a field that a row does not set must come back from the parser with
  // its default. That also catches an option that changes a neighbouring field by mistake.
  Answer expected;
};

void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }

// The fixture has no state; it exists to carry the row type. The tables are attached to it one by
// one under different prefixes, which is why several of them can have a row named Defaults.
class ParseArgsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(ParseArgsTest, GivesTheExpectedValue) {
  const ArgsCase& c = GetParam();
  // Two variants are equal when they hold the same alternative and equal values. Error texts are
  // compared to the letter, so rewording a message in the parser means changing its rows here.
  EXPECT_EQ(Flattened(ParseArgs(c.argv)), c.expected);
}

// To-cat arguments with defaults for everything but the inputs. The rows MemoryLong and
// PaletteWindows expect this value too, which fixes memory 1 and the Windows palette as what the
// parser gives without those options.
ToCatArgs Cat(std::vector<std::string> inputs) { return ToCatArgs{.inputs = std::move(inputs)}; }
ToBmpArgs Bmp(std::vector<std::string> inputs) { return ToBmpArgs{.inputs = std::move(inputs)}; }

// A value may follow its short option, be joined to it, or come after = on a long one, so -m 3,
// -m6 and --memory=5 set the memory alike, and a later -m replaces an earlier one. The word after
// -o is taken whatever it begins with, so -o -x names the file -x. In -ym3 the y is a flag and the
// m takes the remaining 3. An empty creator counts as given, which differs from having none.
const ArgsCase kToCatCases[] = {
    {"Defaults", {"to-cat", "a.bmp"}, Cat({"a.bmp"})},
    {"SeveralInputsInOrder", {"to-cat", "b.bmp", "a.bmp", "c"}, Cat({"b.bmp", "a.bmp", "c"})},
    {"MemoryShort", {"to-cat", "-m", "3", "a.bmp"}, ToCatArgs{.memory = 3, .inputs = {"a.bmp"}}},
    {"MemoryShortAttached",
     {"to-cat", "-m6", "a.bmp"},
     ToCatArgs{.memory = 6, .inputs = {"a.bmp"}}},
    {"MemoryLong", {"to-cat", "--memory", "1", "a.bmp"}, Cat({"a.bmp"})},
    {"MemoryLongEquals",
     {"to-cat", "--memory=5", "a.bmp"},
     ToCatArgs{.memory = 5, .inputs = {"a.bmp"}}},
    {"MemoryLeadingZero",
     {"to-cat", "-m", "04", "a.bmp"},
     ToCatArgs{.memory = 4, .inputs = {"a.bmp"}}},
    {"LastMemoryWins",
     {"to-cat", "-m2", "-m", "5", "a.bmp"},
     ToCatArgs{.memory = 5, .inputs = {"a.bmp"}}},
    {"OutputShort",
     {"to-cat", "-o", "x.cat", "a.bmp"},
     ToCatArgs{.output = "x.cat", .inputs = {"a.bmp"}}},
    {"OutputAttached",
     {"to-cat", "-ox.cat", "a.bmp"},
     ToCatArgs{.output = "x.cat", .inputs = {"a.bmp"}}},
    {"OutputLongAfterInput",
     {"to-cat", "a.bmp", "--output", "x y.cat"},
     ToCatArgs{.output = "x y.cat", .inputs = {"a.bmp"}}},
    {"OutputMayStartWithDash",
     {"to-cat", "-o", "-x", "a.bmp"},
     ToCatArgs{.output = "-x", .inputs = {"a.bmp"}}},
    {"PaletteWindows", {"to-cat", "--palette", "windows", "a.bmp"}, Cat({"a.bmp"})},
    {"PaletteCasio",
     {"to-cat", "--palette=casio", "a.bmp"},
     ToCatArgs{.casio_palette = true, .inputs = {"a.bmp"}}},
    {"BlackToBlue",
     {"to-cat", "--black-to-blue", "a.bmp"},
     ToCatArgs{.black_to_blue = true, .inputs = {"a.bmp"}}},
    {"Creator",
     {"to-cat", "--creator", "Made by me", "a.bmp"},
     ToCatArgs{.creator = "Made by me", .inputs = {"a.bmp"}}},
    {"CreatorEmpty",
     {"to-cat", "--creator", "", "a.bmp"},
     ToCatArgs{.creator = "", .inputs = {"a.bmp"}}},
    {"CreatorEmptyEquals",
     {"to-cat", "--creator=", "a.bmp"},
     ToCatArgs{.creator = "", .inputs = {"a.bmp"}}},
    {"YesShort", {"to-cat", "-y", "a.bmp"}, ToCatArgs{.yes = true, .inputs = {"a.bmp"}}},
    {"YesLong", {"to-cat", "--yes", "a.bmp"}, ToCatArgs{.yes = true, .inputs = {"a.bmp"}}},
    {"IgnoreInvalid",
     {"to-cat", "--ignore-invalid", "a.bmp"},
     ToCatArgs{.ignore_invalid = true, .inputs = {"a.bmp"}}},
    {"BundledFlagsAndValue",
     {"to-cat", "-ym3", "a.bmp"},
     ToCatArgs{.memory = 3, .yes = true, .inputs = {"a.bmp"}}},
    {"Everything",
     {"to-cat", "-m", "2", "-o", "out.Cat", "--palette", "casio", "--black-to-blue", "--creator",
      "me", "-y", "--ignore-invalid", "in.bmp"},
     ToCatArgs{.memory = 2,
               .output = "out.Cat",
               .casio_palette = true,
               .black_to_blue = true,
               .creator = "me",
               .yes = true,
               .ignore_invalid = true,
               .inputs = {"in.bmp"}}},
    {"DoubleDashEndsOptions", {"to-cat", "--", "-y", "--memory"}, Cat({"-y", "--memory"})},
    {"LoneDashIsAFile", {"to-cat", "-"}, Cat({"-"})},
    {"Help", {"to-cat", "--help"}, ShowHelp{"to-cat"}},
    {"HelpShortWinsOverMissingInputs", {"to-cat", "-h"}, ShowHelp{"to-cat"}},
    {"Version", {"to-cat", "--version", "a.bmp"}, ShowVersion{}},
};
INSTANTIATE_TEST_SUITE_P(ToCat, ParseArgsTest, ::testing::ValuesIn(kToCatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The scale runs from 1 to 16 with both ends allowed. It must be a decimal number to its last
// character: 03 gives 3, but 2x is an error, not 2. The list of formats belongs to the command,
// hence cat is refused here although extract takes it. In FormatBmpEquals the name x.png and the
// format bmp are both kept as given; which of them counts is settled later by OutputKindOf.
const ArgsCase kToBmpCases[] = {
    {"Defaults", {"to-bmp", "a.cat"}, Bmp({"a.cat"})},
    {"SeveralInputs", {"to-bmp", "a.cat", "b.CAT"}, Bmp({"a.cat", "b.CAT"})},
    {"OutputShort",
     {"to-bmp", "-o", "sky.bmp", "a.cat"},
     ToBmpArgs{.output = "sky.bmp", .inputs = {"a.cat"}}},
    {"OutputLong",
     {"to-bmp", "--output=sky", "a.cat"},
     ToBmpArgs{.output = "sky", .inputs = {"a.cat"}}},
    {"Yes", {"to-bmp", "-y", "a.cat"}, ToBmpArgs{.yes = true, .inputs = {"a.cat"}}},
    {"YesLong", {"to-bmp", "--yes", "a.cat"}, ToBmpArgs{.yes = true, .inputs = {"a.cat"}}},
    {"KeepTemp",
     {"to-bmp", "--keep-temp", "a.cat"},
     ToBmpArgs{.keep_temp = true, .inputs = {"a.cat"}}},
    {"DoubleDash", {"to-bmp", "-y", "--", "-o"}, ToBmpArgs{.yes = true, .inputs = {"-o"}}},
    {"Help", {"to-bmp", "-h", "a.cat"}, ShowHelp{"to-bmp"}},
    {"Version", {"to-bmp", "--version"}, ShowVersion{}},
    {"FormatPng",
     {"to-bmp", "--format", "png", "a.cat"},
     ToBmpArgs{.format = "png", .inputs = {"a.cat"}}},
    {"FormatBmpEquals",
     {"to-bmp", "--format=bmp", "-o", "x.png", "a.cat"},
     ToBmpArgs{.output = "x.png", .format = "bmp", .inputs = {"a.cat"}}},
    {"LookAndScale",
     {"to-bmp", "--look=calculator", "--scale", "16", "a.cat"},
     ToBmpArgs{.look = "calculator", .scale = 16, .inputs = {"a.cat"}}},
    {"ScaleLeadingZero",
     {"to-bmp", "--scale=03", "a.cat"},
     ToBmpArgs{.scale = 3, .inputs = {"a.cat"}}},
    {"BadFormat",
     {"to-bmp", "--format", "gif", "a.cat"},
     UsageError{"invalid format 'gif' for --format (bmp|png)"}},
    {"FormatCatIsExtracts",
     {"to-bmp", "--format", "cat", "a.cat"},
     UsageError{"invalid format 'cat' for --format (bmp|png)"}},
    {"ScaleZero",
     {"to-bmp", "--scale", "0", "a.cat"},
     UsageError{"invalid scale '0' for --scale (1 to 16)"}},
    {"ScaleSeventeen",
     {"to-bmp", "--scale=17", "a.cat"},
     UsageError{"invalid scale '17' for --scale (1 to 16)"}},
    {"ScaleNotANumber",
     {"to-bmp", "--scale", "2x", "a.cat"},
     UsageError{"invalid scale '2x' for --scale (1 to 16)"}},
    {"BadLook",
     {"to-bmp", "--look", "lcd", "a.cat"},
     UsageError{"invalid look 'lcd' for --look (bitmap|calculator)"}},
};
INSTANTIATE_TEST_SUITE_P(ToBmp, ParseArgsTest, ::testing::ValuesIn(kToBmpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// In -ym the m ends the bundle, so its value is the next word, 4. Choices are compared with regard
// to case, so Ordered is refused where ordered passes. OtherChoices gives --look=bitmap yet leaves
// look out of the expected value, because bitmap is the default.
const ArgsCase kImportCases[] = {
    {"Defaults", {"import", "a.png"}, ImportArgs{.inputs = {"a.png"}}},
    {"PictureFileOptions",
     {"import", "-ym", "4", "--creator=", "-o", "x.Cat", "a.jpg"},
     ImportArgs{.memory = 4, .output = "x.Cat", .creator = "", .yes = true, .inputs = {"a.jpg"}}},
    {"BitmapInstead", {"import", "--bmp", "a.gif"}, ImportArgs{.bmp = true, .inputs = {"a.gif"}}},
    {"Choices",
     {"import", "--fit", "crop", "--dither=ordered", "--look", "calculator", "a.webp", "b.png"},
     ImportArgs{
         .fit = "crop", .dither = "ordered", .look = "calculator", .inputs = {"a.webp", "b.png"}}},
    {"OtherChoices",
     {"import", "--fit=stretch", "--dither", "none", "--look=bitmap", "a.png"},
     ImportArgs{.fit = "stretch", .dither = "none", .inputs = {"a.png"}}},
    {"Help", {"import", "--help"}, ShowHelp{"import"}},
    {"BadFit",
     {"import", "--fit", "zoom", "a.png"},
     UsageError{"invalid fit 'zoom' for --fit (letterbox|crop|stretch)"}},
    {"BadDither",
     {"import", "--dither=Ordered", "a.png"},
     UsageError{"invalid dither 'Ordered' for --dither (diffusion|ordered|none)"}},
    {"BadLook",
     {"import", "--look", "lcd", "a.png"},
     UsageError{"invalid look 'lcd' for --look (bitmap|calculator)"}},
    {"BadMemory",
     {"import", "-m", "7", "a.png"},
     UsageError{"invalid picture memory '7' for -m (1 to 6)"}},
    {"NotAnImportOption",
     {"import", "--palette", "casio", "a.png"},
     UsageError{"unknown option '--palette'"}},
    {"OutputWithTwoInputs",
     {"import", "-o", "x.Cat", "a.png", "b.png"},
     UsageError{"-o/--output allows one input file only, not 2"}},
    {"NoInput", {"import", "--bmp"}, UsageError{"no input files"}},
};
INSTANTIATE_TEST_SUITE_P(Import, ParseArgsTest, ::testing::ValuesIn(kImportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Options may stand after the files, as in InfoJson. In CheckJson the first --json is the flag and
// the second, behind --, a file name, so the result has json set and one input called --json.
// Options of other commands, here -o and -y, count as unknown, and a flag given a value with = is
// refused.
const ArgsCase kReportCases[] = {
    {"Info", {"info", "a.cat", "b.cat"}, InfoArgs{.inputs = {"a.cat", "b.cat"}}},
    {"InfoJson", {"info", "a.cat", "--json"}, InfoArgs{.json = true, .inputs = {"a.cat"}}},
    {"Check", {"check", "a.cat"}, CheckArgs{.inputs = {"a.cat"}}},
    {"CheckJson",
     {"check", "--json", "--", "--json"},
     CheckArgs{.json = true, .inputs = {"--json"}}},
    {"InfoHelp", {"info", "-h"}, ShowHelp{"info"}},
    {"CheckHelp", {"check", "--help"}, ShowHelp{"check"}},
    {"InfoNoInputs", {"info", "--json"}, UsageError{"no input files"}},
    {"CheckTakesNoOutput", {"check", "-o", "x", "a.cat"}, UsageError{"unknown option '-o'"}},
    {"InfoTakesNoYes", {"info", "-y", "a.cat"}, UsageError{"unknown option '-y'"}},
    {"JsonTakesNoValue",
     {"info", "--json=1", "a.cat"},
     UsageError{"option '--json' takes no value"}},
};
INSTANTIATE_TEST_SUITE_P(Report, ParseArgsTest, ::testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Look and scale are accepted when the output is drawn, which depends on --format and the -o name
// together. The name sky.BMP makes LookWithBitmapsNamedByOutput valid with no --format, its ending
// being read without regard to case, while LookOfPictureFiles, with neither, falls back to picture
// files and is refused.
const ArgsCase kExtractCases[] = {
    {"Defaults", {"extract", "b.cat"}, ExtractArgs{.inputs = {"b.cat"}}},
    {"Everything",
     {"extract", "-yo", "pics/sky", "--nonempty", "--format=png", "--look", "calculator", "--scale",
      "2", "b.cat"},
     ExtractArgs{.output = "pics/sky",
                 .yes = true,
                 .nonempty = true,
                 .format = "png",
                 .look = "calculator",
                 .scale = 2,
                 .inputs = {"b.cat"}}},
    {"LookWithBitmapsNamedByOutput",
     {"extract", "-o", "sky.BMP", "--look", "calculator", "b.cat"},
     ExtractArgs{.output = "sky.BMP", .look = "calculator", .inputs = {"b.cat"}}},
    {"Help", {"extract", "--help"}, ShowHelp{"extract"}},
    {"OutputWithTwoInputs",
     {"extract", "-o", "x", "a.cat", "b.cat"},
     UsageError{"-o/--output allows one input file only, not 2"}},
    {"LookOfPictureFiles",
     {"extract", "--look", "calculator", "b.cat"},
     UsageError{"--look and --scale draw pictures: give --format bmp or png"}},
    {"ScaleOfPictureFiles",
     {"extract", "--format", "cat", "--scale", "2", "b.cat"},
     UsageError{"--look and --scale draw pictures: give --format bmp or png"}},
    {"BadFormat",
     {"extract", "--format", "jpg", "b.cat"},
     UsageError{"invalid format 'jpg' for --format (cat|bmp|png)"}},
    {"NoInputs", {"extract", "-y"}, UsageError{"no input files"}},
    {"NotAToBmpOption",
     {"extract", "--keep-temp", "b.cat"},
     UsageError{"unknown option '--keep-temp'"}},
};
INSTANTIATE_TEST_SUITE_P(Extract, ParseArgsTest, ::testing::ValuesIn(kExtractCases),
                         [](const auto& info) { return std::string(info.param.name); });

// "-", standard input or output, where one stream makes sense.
const ArgsCase kStandardStreamCases[] = {
    {"ToCatOutputDash",
     {"to-cat", "-o", "-", "a.bmp"},
     ToCatArgs{.output = "-", .inputs = {"a.bmp"}}},
    {"ToBmpInputAndOutputDash",
     {"to-bmp", "--output=-", "--", "-"},
     ToBmpArgs{.output = "-", .inputs = {"-"}}},
    {"ImportInputDash", {"import", "--bmp", "-"}, ImportArgs{.bmp = true, .inputs = {"-"}}},
    {"InputDashAmongOthers",
     {"to-cat", "a.bmp", "-"},
     UsageError{"'-' (standard input) must be the only input file"}},
    {"InputDashTwice",
     {"import", "-", "-"},
     UsageError{"'-' (standard input) must be the only input file"}},
    {"ExtractOutputDash",
     {"extract", "-o", "-", "b.cat"},
     UsageError{"extract writes six files: give -o BASE, not -o -"}},
    {"ExtractInputDashNeedsBase",
     {"extract", "-"},
     UsageError{"extract of standard input needs -o BASE"}},
    {"ExtractInputDashWithBase",
     {"extract", "-o", "mem.Cat", "-"},
     ExtractArgs{.output = "mem.Cat", .inputs = {"-"}}},
    {"InfoInputDash", {"info", "-"}, InfoArgs{.inputs = {"-"}}},
};
// One stream carries one file, and the refusals above follow from that: - beside another input is
// an error, even beside a second -, and extract, which writes six files, does not take -o -.
// Reading - also leaves extract without a file name to build its output names from, so there it
// asks for -o BASE.
INSTANTIATE_TEST_SUITE_P(StandardStreams, ParseArgsTest, ::testing::ValuesIn(kStandardStreamCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What -o and --format choose.
struct KindCase {
  const char* name;
  // Has to be a valid to-bmp or extract command line, since those are the two that the test passes
  // on to OutputKindOf.
  std::vector<std::string> argv;
  OutputKind kind;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
class OutputKindTest : public ::testing::TestWithParam<KindCase> {};
TEST_P(OutputKindTest, FollowsFormatThenName) {
  const Answer parsed = Flattened(ParseArgs(GetParam().argv));
  // get_if gives null for a different alternative. A row that parses to an error or to some other
  // command thus ends in the last branch, which fails and prints what was parsed, and cannot pass
  // unchecked.
  if (const auto* to_bmp = std::get_if<ToBmpArgs>(&parsed))
    EXPECT_EQ(OutputKindOf(*to_bmp), GetParam().kind);
  else if (const auto* extract = std::get_if<ExtractArgs>(&parsed))
    EXPECT_EQ(OutputKindOf(*extract), GetParam().kind);
  else
    ADD_FAILURE() << ::testing::PrintToString(parsed);
}
// The choice goes in three steps: --format if given, then the ending of the -o name, then the
// command's own default, a bitmap for to-bmp and picture files for extract. The ending is taken
// from the last part of the path and without regard to case, so sky.PnG means PNG, but x.png/sky
// has no ending and falls through to the bitmap default.
const KindCase kKindCases[] = {
    {"ToBmpDefault", {"to-bmp", "a.cat"}, OutputKind::kBitmap},
    {"ToBmpPngName", {"to-bmp", "-o", "sky.png", "a.cat"}, OutputKind::kPng},
    {"ToBmpPngNameAnyCase", {"to-bmp", "-o", "sky.PnG", "a.cat"}, OutputKind::kPng},
    {"ToBmpPngFolderIsNoName", {"to-bmp", "-o", "x.png/sky", "a.cat"}, OutputKind::kBitmap},
    {"ToBmpFormatWinsOverName",
     {"to-bmp", "--format", "bmp", "-o", "sky.png", "a.cat"},
     OutputKind::kBitmap},
    {"ToBmpFormatPng", {"to-bmp", "--format", "png", "-o", "sky", "a.cat"}, OutputKind::kPng},
    {"ExtractDefault", {"extract", "b.cat"}, OutputKind::kPictureFile},
    {"ExtractBmpName", {"extract", "-o", "sky.bmp", "b.cat"}, OutputKind::kBitmap},
    {"ExtractPngName", {"extract", "-o", "sky.png", "b.cat"}, OutputKind::kPng},
    {"ExtractCatName", {"extract", "-o", "sky.Cat", "b.cat"}, OutputKind::kPictureFile},
    {"ExtractFormatWinsOverName",
     {"extract", "--format=cat", "-o", "sky.png", "b.cat"},
     OutputKind::kPictureFile},
};
INSTANTIATE_TEST_SUITE_P(Args, OutputKindTest, ::testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a command the help is a ShowHelp with nothing set, unlike ShowHelp{"to-cat"} for a
// command's own help. The OptionBeforeCommand row below shows that another option in this place is
// refused.
const ArgsCase kTopLevelCases[] = {
    {"HelpLong", {"--help"}, ShowHelp{}},
    {"HelpShort", {"-h"}, ShowHelp{}},
    {"Version", {"--version"}, ShowVersion{}},
};
INSTANTIATE_TEST_SUITE_P(TopLevel, ParseArgsTest, ::testing::ValuesIn(kTopLevelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Messages repeat the option as it was typed, -m in one row and --memory in another, and for the
// bundle -yq they name the letter at fault, -q. Long options must be written out: --mem is
// unknown, not short for --memory. A word that looks like an option can still be a value, so -m -2
// is a bad memory, not an unknown option -2.
const ArgsCase kUsageErrorCases[] = {
    {"NoArguments", {}, UsageError{"missing command"}},
    {"UnknownCommand", {"to-png", "a.bmp"}, UsageError{"unknown command 'to-png'"}},
    {"CommandIsCaseSensitive", {"TO-CAT", "a.bmp"}, UsageError{"unknown command 'TO-CAT'"}},
    {"OptionBeforeCommand", {"-y", "to-cat", "a.bmp"}, UsageError{"unknown option '-y'"}},
    {"ToCatNoInputs", {"to-cat"}, UsageError{"no input files"}},
    {"ToCatOnlyOptions", {"to-cat", "-y", "-m", "2"}, UsageError{"no input files"}},
    {"ToBmpNoInputs", {"to-bmp", "--keep-temp"}, UsageError{"no input files"}},
    {"UnknownLongOption", {"to-cat", "--colour", "a.bmp"}, UsageError{"unknown option '--colour'"}},
    {"UnknownShortOption", {"to-cat", "-x", "a.bmp"}, UsageError{"unknown option '-x'"}},
    {"UnknownInBundle", {"to-cat", "-yq", "a.bmp"}, UsageError{"unknown option '-q'"}},
    {"AbbreviatedLongOption",
     {"to-cat", "--mem", "2", "a.bmp"},
     UsageError{"unknown option '--mem'"}},
    {"ToCatOptionOfToBmp",
     {"to-cat", "--keep-temp", "a.bmp"},
     UsageError{"unknown option '--keep-temp'"}},
    {"ToBmpOptionOfToCat", {"to-bmp", "-m", "2", "a.cat"}, UsageError{"unknown option '-m'"}},
    {"ToBmpIgnoreInvalid",
     {"to-bmp", "--ignore-invalid", "a.cat"},
     UsageError{"unknown option '--ignore-invalid'"}},
    {"MemoryMissingValue", {"to-cat", "a.bmp", "-m"}, UsageError{"option '-m' needs a value"}},
    {"MemoryLongMissingValue",
     {"to-cat", "a.bmp", "--memory"},
     UsageError{"option '--memory' needs a value"}},
    {"OutputMissingValue", {"to-bmp", "a.cat", "-o"}, UsageError{"option '-o' needs a value"}},
    {"PaletteMissingValue",
     {"to-cat", "a.bmp", "--palette"},
     UsageError{"option '--palette' needs a value"}},
    {"CreatorMissingValue",
     {"to-cat", "a.bmp", "--creator"},
     UsageError{"option '--creator' needs a value"}},
    // One line of the picture file: a line break would make a file check flags.
    {"CreatorWithLf",
     {"to-cat", "--creator", "two\nlines", "a.bmp"},
     UsageError{
         "the creator text for --creator holds a line break (CR or LF): it must be one line"}},
    {"CreatorWithCrJoined",
     {"to-cat", "--creator=me\r", "a.bmp"},
     UsageError{
         "the creator text for --creator holds a line break (CR or LF): it must be one line"}},
    {"ImportCreatorWithCrLf",
     {"import", "--creator", "a\r\nb", "a.png"},
     UsageError{
         "the creator text for --creator holds a line break (CR or LF): it must be one line"}},
    {"MemoryZero",
     {"to-cat", "-m", "0", "a.bmp"},
     UsageError{"invalid picture memory '0' for -m (1 to 6)"}},
    {"MemorySeven",
     {"to-cat", "--memory=7", "a.bmp"},
     UsageError{"invalid picture memory '7' for --memory (1 to 6)"}},
    {"MemoryNegative",
     {"to-cat", "-m", "-2", "a.bmp"},
     UsageError{"invalid picture memory '-2' for -m (1 to 6)"}},
    {"MemoryPlus",
     {"to-cat", "-m", "+3", "a.bmp"},
     UsageError{"invalid picture memory '+3' for -m (1 to 6)"}},
    {"MemoryLetters",
     {"to-cat", "-m", "3a", "a.bmp"},
     UsageError{"invalid picture memory '3a' for -m (1 to 6)"}},
    {"MemoryHex",
     {"to-cat", "-m", "$3", "a.bmp"},
     UsageError{"invalid picture memory '$3' for -m (1 to 6)"}},
    {"MemoryBlank",
     {"to-cat", "-m", " 3", "a.bmp"},
     UsageError{"invalid picture memory ' 3' for -m (1 to 6)"}},
    {"MemoryEmpty",
     {"to-cat", "--memory=", "a.bmp"},
     UsageError{"invalid picture memory '' for --memory (1 to 6)"}},
    {"MemoryHuge",
     {"to-cat", "-m", "4294967299", "a.bmp"},
     UsageError{"invalid picture memory '4294967299' for -m (1 to 6)"}},
    {"PaletteUnknown",
     {"to-cat", "--palette", "vga", "a.bmp"},
     UsageError{"invalid palette 'vga' for --palette (windows or casio)"}},
    {"PaletteIsCaseSensitive",
     {"to-cat", "--palette=Casio", "a.bmp"},
     UsageError{"invalid palette 'Casio' for --palette (windows or casio)"}},
    {"FlagWithValue", {"to-cat", "--yes=1", "a.bmp"}, UsageError{"option '--yes' takes no value"}},
    {"ToCatOutputWithTwoInputs",
     {"to-cat", "-o", "x.Cat", "a.bmp", "b.bmp"},
     UsageError{"-o/--output allows one input file only, not 2"}},
    {"ToBmpOutputWithThreeInputs",
     {"to-bmp", "a.cat", "--output", "x", "b.cat", "c.cat"},
     UsageError{"-o/--output allows one input file only, not 3"}},
};
// A memory has to be plain decimal digits, which is why +3, 3a and a 3 with a blank before it
// fail, though a lenient number reader would take them. 4294967299 is 2 to the power 32 plus 3:
// cut down to 32 bits it would become 3 and pass, so that row catches a range check made after
// such narrowing.
INSTANTIATE_TEST_SUITE_P(UsageErrors, ParseArgsTest, ::testing::ValuesIn(kUsageErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Looks for names as plain substrings, so the wording and layout of the texts are free to change.
// The lists are written out here by hand: an option added to a command is checked once it is added
// to its list as well.
TEST(HelpText, NamesEveryOptionOfItsCommand) {
  for (const char* option : {"--memory", "--output", "--palette", "--black-to-blue", "--creator",
                             "--yes", "--ignore-invalid", "--help", "--version"})
    EXPECT_NE(HelpText("to-cat").find(option), std::string_view::npos) << option;
  for (const char* option :
       {"--output", "--yes", "--keep-temp", "--format", "--look", "--scale", "--help"})
    EXPECT_NE(HelpText("to-bmp").find(option), std::string_view::npos) << option;
  for (const char* command : {"info", "check"})
    for (const char* option : {"--json", "--help", "--version"})
      EXPECT_NE(HelpText(command).find(option), std::string_view::npos) << option;
  for (const char* option :
       {"--output", "--yes", "--nonempty", "--format", "--look", "--scale", "--help", "--version"})
    EXPECT_NE(HelpText("extract").find(option), std::string_view::npos) << option;
  for (const char* option :
       {"--memory", "--output", "--creator", "--yes", "--bmp", "--fit", "--dither", "--look"})
    EXPECT_NE(HelpText("import").find(option), std::string_view::npos) << option;
  // Called without a command, HelpText gives the general text. The six commands must appear there
  // and in the usage text, so a new command has to be added to both.
  for (const char* command : {"to-cat", "to-bmp", "import", "info", "check", "extract"}) {
    EXPECT_NE(HelpText().find(command), std::string_view::npos) << command;
    EXPECT_NE(UsageText().find(command), std::string_view::npos) << command;
  }
}

}  // namespace
}  // namespace pixloom
