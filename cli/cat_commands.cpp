// info, check and extract: .cat files read whole, through core's readers,
// as to-bmp reads them.
#include <algorithm>
#include <iterator>
#include <ostream>
#include <span>
#include <system_error>

#include "cli/commands.h"
#include "cli/drawing.h"
#include "cli/json.h"
#include "cli/visible_text.h"
#include "cli_support/cat_info.h"
#include "cli_support/cat_lint.h"
#include "core/error_text.h"
#include "core/result.h"
#include "core/runs/extract_run.h"
#include "core/runs/picture_run.h"
#include "core/runs/run_context.h"
#include "core/system/memory.h"

namespace pixloom {
namespace {

// A backup's text may be far longer than its image; past this, a file is
// not read at all.
constexpr std::size_t kReadLimit = std::size_t{64} << 20;

// Indexed like PlaneCounts::set, so the order must stay that of the planes. The names are printed
// in the text report and are keys and values in the JSON, so changing one changes the output.
constexpr std::array<std::string_view, 3> kPlaneNames = {"red", "blue", "green"};
// Indexed like PlaneCounts::drawn, where white comes first: red is 0 in kPlaneNames but 1 here, so
// the two tables can't share an index.
constexpr std::array<std::string_view, 4> kDrawnNames = {"white", "red", "blue", "green"};

// Why a file was not read, in the table below.
enum class InputFailure {
  kNoSuchInput,  // no file of that name
  kTooBig,       // more than kReadLimit; `detail` is the limit in MB
  kUnreadable,   // the file layer's error; `detail` is its message
  kCount,        // the number of failures, not one of them
};

// One text a failure, in the order of InputFailure: pixloom-cli's words.
constexpr std::string_view kInputTexts[] = {
    kNoSuchInput,
    "the file has more than {} MB: it is not read",
    "{}",
};
static_assert(std::size(kInputTexts) == static_cast<std::size_t>(InputFailure::kCount),
              "one text for each failure");

struct InputError {
  InputFailure failure = InputFailure::kNoSuchInput;
  std::string detail;

  // One line.
  std::string Message() const {
    const std::string words[] = {detail};
    return FillText(kInputTexts[static_cast<std::size_t>(failure)], words);
  }
};

// A file read whole, or why it could not be.
using Input = Result<std::vector<std::uint8_t>, InputError>;

// Each '\r' becomes one space, so the length doesn't change; a '\n' is left as it is.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\r', ' ');
  return text;
}

Input ReadInput(const std::string& path, FileSystem& files) {
  if (!files.IsFile(path)) return Fail(InputError{InputFailure::kNoSuchInput, {}});
  Result<FileContents, FileError> read = files.ReadFile(path, kReadLimit);
  if (!read) return Fail(InputError{InputFailure::kUnreadable, read.error().Message()});
  if (read->too_big)
    return Fail(InputError{InputFailure::kTooBig, std::to_string(kReadLimit >> 20)});
  return std::move(read->bytes);
}

// The message to-bmp shows for a refusal, on one line.
std::string RefusalText(PictureRefusal refusal, const BackupReading& backup) {
  std::string text = PictureRefusalMessage(refusal, backup.bad_pair);
  // Only refusals of kind kError go through ErrorBoxText. OneLine runs last so that it covers what
  // that returns as well.
  if (PictureRefusalKind(refusal) == MessageKind::kError) text = ErrorBoxText(text);
  return OneLine(std::move(text));
}

// The line (from 1, at each LF) of character `position`.
std::size_t LineOf(std::span<const std::uint8_t> bytes, std::size_t position) {
  return 1 + static_cast<std::size_t>(std::count(
                 bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(position), '\n'));
}

// A backup is "backup" even when it is refused. Of the rest, only kNoPicture gives "neither"; a
// picture file refused for another reason is still "picture_file".
std::string_view KindName(const CatReading& reading) {
  if (reading.kind == CatKind::kBackup) return "backup";
  return reading.refusal == PictureRefusal::kNoPicture ? "neither" : "picture_file";
}

// Writes out and empties `text`.
void Emit(std::ostream& out, std::string& text) {
  if (text.empty()) return;
  // Flushed so that the report so far is out before the console prints its next message.
  out << text << std::flush;
  text.clear();
}

// ---------------------------------------------------------------- info

// "red 16, green 1024" (planes that set pixels), or "empty".
std::string ColoursText(const PlaneCounts& counts) {
  if (counts.empty()) return "empty";
  std::string text;
  for (std::size_t c = 0; c < 3; ++c) {
    if (counts.set[c] == 0) continue;
    // Tests the text and not `c`, since the first plane listed need not be plane 0: counts of 0,
    // 16 and 1024 give "blue 16, green 1024" with no leading comma.
    if (!text.empty()) text += ", ";
    text += kPlaneNames[c];
    text += ' ';
    text += std::to_string(counts.set[c]);
  }
  if (counts.overlap > 0)
    text += " (" + std::to_string(counts.overlap) + (counts.overlap == 1 ? " pixel" : " pixels") +
            " set in more than one plane, drawn in the highest one's colour)";
  return text;
}

// Adds its fields to an object that the caller has opened and will close. "colours" lists only the
// planes with pixels set, while "planes" and "drawn" have all their keys, zeros included.
void JsonCounts(JsonWriter& json, const PlaneCounts& counts) {
  json.Field("empty", counts.empty());
  json.Key("colours");
  json.BeginArray();
  for (std::size_t c = 0; c < 3; ++c)
    if (counts.set[c] > 0) json.String(kPlaneNames[c]);
  json.EndArray();
  json.Key("planes");
  json.BeginObject();
  for (std::size_t c = 0; c < 3; ++c) json.Field(kPlaneNames[c], counts.set[c]);
  json.EndObject();
  json.Key("drawn");
  json.BeginObject();
  for (std::size_t c = 0; c < 4; ++c) json.Field(kDrawnNames[c], counts.drawn[c]);
  json.EndObject();
  json.Field("overlap", counts.overlap);
}

void InfoText(std::string& out, const std::string& file, std::span<const std::uint8_t> bytes,
              const CatReading& reading) {
  // The path, the refusals and the data names go through VisibleText before they reach the text
  // report.
  out += VisibleText(file);
  if (reading.kind == CatKind::kBackup) {
    out += ": backup";
    // A refused backup gets this one line, without its memories.
    if (reading.refusal) {
      out += " that to-bmp refuses: " + VisibleText(RefusalText(*reading.refusal, reading.backup)) +
             "\n";
      return;
    }
    out += ", image of " + std::to_string(reading.backup.image.size()) + " bytes\n";
    for (const BackupMemory& memory : reading.memories) {
      out += "  memory " + std::to_string(memory.memory) + " at " + std::to_string(memory.position);
      if (!memory.complete) out += " (past the image's end: the missing bytes draw white)";
      out += ": " + ColoursText(CountPlanes(memory.picture)) + "\n";
    }
    return;
  }
  // Must come before the general test below: kNoPicture is a refusal too and would otherwise be
  // reported as a refused picture file.
  if (reading.refusal == PictureRefusal::kNoPicture) {
    out += ": neither a picture file nor a backup: " +
           VisibleText(RefusalText(*reading.refusal, reading.backup)) + "\n";
    return;
  }
  if (reading.refusal) {
    out += ": picture file that to-bmp refuses: " +
           VisibleText(RefusalText(*reading.refusal, reading.backup)) + "\n";
    return;
  }
  const std::size_t count = reading.pictures.size();
  out += ": picture file, " + std::to_string(count) + (count == 1 ? " picture\n" : " pictures\n");
  int number = 0;
  for (const PictureFileEntry& entry : reading.pictures) {
    out += "  picture " + std::to_string(++number) + " (line " +
           std::to_string(LineOf(bytes, entry.position)) + "): ";
    out += entry.data_name ? "Data Name:" + VisibleText(*entry.data_name)
                           : std::string("no Data Name");
    if (entry.memory) out += " (memory " + std::to_string(*entry.memory) + ")";
    out += ": " + ColoursText(CountPlanes(entry.picture)) + "\n";
  }
}

// Adds one complete object to the "files" array that ReportEachFile has open. A refused file has
// "error" and neither "memories" nor "pictures", so a reader should look for "error" first.
void InfoJson(JsonWriter& json, const std::string& file, std::span<const std::uint8_t> bytes,
              const CatReading& reading) {
  json.BeginObject();
  json.NameField("file", file);
  json.Field("kind", KindName(reading));
  if (reading.refusal) json.Field("error", RefusalText(*reading.refusal, reading.backup));
  if (reading.kind == CatKind::kBackup) {
    if (!reading.refusal) {
      json.Field("image_bytes", reading.backup.image.size());
      json.Key("memories");
      json.BeginArray();
      for (const BackupMemory& memory : reading.memories) {
        json.BeginObject();
        json.Field("memory", memory.memory);
        json.Field("position", memory.position);
        json.Field("complete", memory.complete);
        JsonCounts(json, CountPlanes(memory.picture));
        json.EndObject();
      }
      json.EndArray();
    }
  } else if (!reading.refusal) {
    json.Key("pictures");
    json.BeginArray();
    int number = 0;
    for (const PictureFileEntry& entry : reading.pictures) {
      json.BeginObject();
      json.Field("number", ++number);
      json.Field("line", LineOf(bytes, entry.position));
      if (entry.data_name) {
        json.NameField("data_name", *entry.data_name);
      } else {
        // A missing name or memory is written as null rather than left out, so that every picture
        // has the same keys.
        json.Key("data_name");
        json.Null();
      }
      json.Key("memory");
      if (entry.memory)
        json.Number(*entry.memory);
      else
        json.Null();
      JsonCounts(json, CountPlanes(entry.picture));
      json.EndObject();
    }
    json.EndArray();
  }
  json.EndObject();
}

void UnreadableJson(JsonWriter& json, const std::string& file, const std::string& error) {
  json.BeginObject();
  json.NameField("file", file);
  json.Field("kind", "unreadable");
  json.Field("error", error);
  json.EndObject();
}

// The batch info and check share: each input read and reported in turn,
// text or one JSON document; `report` adds one readable file's report to
// `text` (or `json`) and tells whether the file counts as failed.
template <typename Report>
ExitStatus ReportEachFile(const std::vector<std::string>& inputs, bool as_json,
                          CommandContext& context, Report report) {
  KeepFreedMemory();
  ConsoleServices& console = context.console;
  FileSystem& files = context.files;
  std::ostream& out = context.out;
  std::string text;
  JsonWriter json(text);
  if (as_json) {
    json.BeginObject();
    json.Key("files");
    json.BeginArray();
  }
  const ExitStatus status =
      RunBatch(inputs, BatchKind::kReports, console, files, [&](const std::string& file) {
        // What the files before gave goes out as it comes, so that memory
        // stays flat however many files there are, in order with the messages.
        Emit(out, text);
        const Input input = ReadInput(file, files);
        if (!input) {
          if (as_json)
            UnreadableJson(json, file, input.error().Message());
          else
            console.Report(input.error().Message());
          return false;
        }
        return !report(file, input, text, json);
      });
  if (as_json) {
    json.EndArray();
    json.EndObject();
  }
  Emit(out, text);
  return status;
}

}  // namespace

// info: what each .cat file is and holds, as to-bmp reads it, on `out`:
// text, or one JSON document with --json. kExitOk when every file is a
// picture file or backup that to-bmp converts.
template <>
ExitStatus RunCommand(const InfoArgs& args, CommandContext& context) {
  return ReportEachFile(
      args.inputs, args.json, context,
      [&](const std::string& file, const Input& input, std::string& text, JsonWriter& json) {
        const CatReading reading = ReadCat(*input);
        if (args.json)
          InfoJson(json, file, *input, reading);
        else
          InfoText(text, file, *input, reading);
        return reading.refusal.has_value();
      });
}

// check: findings about each .cat file on `out`, "FILE:LINE: message", or
// one JSON document with --json. kExitOk when no file has any.
template <>
ExitStatus RunCommand(const CheckArgs& args, CommandContext& context) {
  return ReportEachFile(
      args.inputs, args.json, context,
      [&](const std::string& file, const Input& input, std::string& text, JsonWriter& json) {
        const LintReport report = LintCat(*input);
        if (args.json) {
          json.BeginObject();
          json.NameField("file", file);
          json.Field("kind", report.kind == CatKind::kBackup ? "backup"
                             : report.picture_found          ? "picture_file"
                                                             : "neither");
          json.Key("findings");
          json.BeginArray();
          for (const LintFinding& finding : report.findings) {
            json.BeginObject();
            json.Field("line", static_cast<std::int64_t>(finding.line));
            json.Field("code", LintCodeName(finding.code));
            json.Field("message", finding.message);
            json.EndObject();
          }
          json.EndArray();
          json.EndObject();
        } else if (!report.findings.empty()) {
          for (const LintFinding& finding : report.findings) {
            text += VisibleText(file);
            text += ':';
            if (finding.line > 0) {
              text += std::to_string(finding.line);
              text += ':';
            }
            text += ' ';
            text += VisibleText(finding.message);
            text += '\n';
          }
        }
        return !report.findings.empty();
      });
}

// extract: each picture memory of each backup as a picture file (or a drawn
// picture with --format bmp|png): BASE1.Cat to BASE6.Cat.
template <>
ExitStatus RunCommand(const ExtractArgs& args, CommandContext& context) {
  ConsoleServices& console = context.console;
  FileSystem& files = context.files;
  KeepFreedMemory();
  const OutputKind kind = OutputKindOf(args);
  if (kind == OutputKind::kPng && !PngSupported()) {
    console.Report(kNoPngMessage);
    return kExitUsage;
  }
  ExtractOptions options;
  options.bitmaps = kind != OutputKind::kPictureFile;
  // Drawn pictures; at scale 1 in the bitmaps' colours a bitmap is the very
  // one to-bmp writes, so it is left to the same encoder.
  if (options.bitmaps && (kind == OutputKind::kPng || args.look != "bitmap" || args.scale != 1))
    options.encoding = DrawingEncoding(kind, args.look, args.scale);

  RunContext run{console, files};
  std::vector<ExtractedPicture> pictures;
  return RunBatch(
      args.inputs, BatchKind::kConversions, console, files, [&](const std::string& file) {
        const Input input = ReadInput(file, files);
        if (!input) {
          console.Report(input.error().Message());
          return false;
        }
        if (KindOf(*input) != CatKind::kBackup) {
          console.Report("not a backup: no line 'Data Name:Backup' among its first 21 lines");
          return false;
        }
        const CatReading reading = ReadCat(*input);
        if (reading.refusal) {
          console.ShowMessage(PictureRefusalKind(*reading.refusal),
                              PictureRefusalMessage(*reading.refusal, reading.backup.bad_pair));
          return false;
        }
        pictures.clear();
        for (const BackupMemory& memory : reading.memories)
          if (!args.nonempty || !CountPlanes(memory.picture).empty())
            pictures.push_back({memory.memory, memory.picture});
        return ExtractPictures(file, pictures, args.output ? *args.output : file, options, run)
            .done();
      });
}

}  // namespace pixloom
