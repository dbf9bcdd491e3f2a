// The README's examples of fennick-check's output, held against a real run on
// this machine (a Debian machine, where the check fails), so that they cannot
// go stale: the JSON documents' members, types and rows, the CSV's columns and
// first lines, and the table's rows and verdict as printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/programs.h"

namespace fennick::e2e {
namespace {

using Ordered = nlohmann::ordered_json;

const std::string kReadme = std::string(FENNICK_TEST_SOURCE) + "/../../README.md";

// The fenced blocks of `language` in the README section that starts with `heading`.
std::vector<std::string> fenced(const std::string& heading, const std::string& language) {
  const std::string text = file_text(kReadme);
  const std::size_t start = text.find("\n" + heading + "\n");
  if (start == std::string::npos) return {};
  const std::size_t end = text.find("\n#", start + heading.size() + 2);
  const std::string section = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::vector<std::string> blocks;
  const std::string open = "\n```" + language + "\n";
  for (std::size_t at = section.find(open); at != std::string::npos; at = section.find(open, at)) {
    const std::size_t body = at + open.size(), close = section.find("\n```\n", body);
    if (close == std::string::npos) break;
    blocks.push_back(section.substr(body, close - body + 1));
    at = close + 4;
  }
  return blocks;
}

// What a document looks like, its values left out: members in order with
// the shape of each, arrays element by element, the type of everything else.
Ordered shape(const Ordered& value) {
  if (value.is_object()) {
    Ordered out = Ordered::array();
    for (const auto& [key, member] : value.items()) out.push_back({key, shape(member)});
    return out;
  }
  if (value.is_array()) {
    Ordered out = Ordered::array();
    for (const Ordered& element : value) out.push_back(shape(element));
    return Ordered{{"array", out}};
  }
  return value.type_name();
}

struct CheckRun {
  int status = -1;
  std::string out, err;
};

CheckRun fennick_check(const std::vector<std::string>& args, const std::string& path = "/usr/local/bin:/usr/bin:/bin") {
  Scratch scratch("fnr");  // short: the browser puts a socket below it
  std::vector<std::string> argv{kCheck, "--quiet"};
  argv.insert(argv.end(), args.begin(), args.end());
  Background check(
      argv,
      {"PATH=" + path, "TMPDIR=" + (scratch.dir / "tmp").string(), "XDG_DATA_HOME=" + (scratch.dir / "data").string()},
      (scratch.dir / "run").string());
  CheckRun run;
  run.status = check.wait(120s);
  run.out = file_text(scratch.dir / "run.out");
  run.err = file_text(scratch.dir / "run.err");
  return run;
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find(separator, at)) != std::string::npos; at = end + separator.size()) {
    out.push_back(text.substr(at, end - at));
  }
  if (at < text.size()) out.push_back(text.substr(at));
  return out;
}

// The fields of one CSV line, as RFC 4180 has them.
std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back().push_back('"');
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

// One table line cut at the columns that its dashes line marks, each cell
// without its padding; widths counted in characters, as the table pads.
std::vector<std::string> table_cells(const std::string& line, const std::string& dashes) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 1; i < dashes.size(); ++i) {
    if (dashes[i] == '-' && dashes[i - 1] == ' ') starts.push_back(i);
  }
  std::vector<std::string> cells(starts.size());
  std::size_t column = 0, cell = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const bool continuation = (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80;
    if (!continuation) {
      while (cell + 1 < starts.size() && column >= starts[cell + 1]) ++cell;
      ++column;
    }
    cells[cell].push_back(line[i]);
  }
  for (std::string& c : cells) c.erase(c.find_last_not_of(' ') + 1);
  return cells;
}

TEST(Readme, TheJsonExamplesAreShapedAsARealRun) {
  const std::vector<std::string> examples = fenced("### The JSON document", "json");
  ASSERT_EQ(examples.size(), 2u) << "the README's two JSON examples";
  const Ordered completed = Ordered::parse(examples[0]), could_not_run = Ordered::parse(examples[1]);

  const CheckRun run = fennick_check({"--json"});
  ASSERT_EQ(run.status, 1) << run.err;
  const Ordered real = Ordered::parse(run.out);
  EXPECT_EQ(shape(completed), shape(real)) << "README:\n" << examples[0] << "a real run:\n" << run.out;
  ASSERT_EQ(completed["rows"].size(), real["rows"].size());
  for (std::size_t i = 0; i < real["rows"].size(); ++i) {
    for (const char* member : {"id", "feature", "requirement"}) {
      EXPECT_EQ(completed["rows"][i][member], real["rows"][i][member]) << "row " << i << ", " << member;
    }
  }
  EXPECT_EQ(completed["schema"], real["schema"]);
  EXPECT_EQ(completed["version"], real["version"]);

  const CheckRun without = fennick_check({"--json"}, "/nonexistent");
  ASSERT_EQ(without.status, 2) << without.err;
  const Ordered none = Ordered::parse(without.out);
  EXPECT_EQ(shape(could_not_run), shape(none)) << "README:\n" << examples[1] << "a real run:\n" << without.out;
  EXPECT_EQ(could_not_run["error"], none["error"]);
}

TEST(Readme, TheCsvExampleIsTheFirstLinesOfARealRun) {
  const std::vector<std::string> examples = fenced("### CSV", "csv");
  ASSERT_EQ(examples.size(), 1u) << "the README's CSV example";
  const std::vector<std::string> lines = split(examples[0], "\n");
  ASSERT_GE(lines.size(), 2u);

  const CheckRun run = fennick_check({"--csv"});
  ASSERT_EQ(run.status, 1) << run.err;
  ASSERT_TRUE(run.out.starts_with("\xEF\xBB\xBF")) << run.out;
  const std::vector<std::string> real = split(run.out.substr(3), "\r\n");
  ASSERT_GE(real.size(), lines.size()) << run.out;
  EXPECT_EQ(lines[0], real[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> shown = csv_fields(lines[i]), written = csv_fields(real[i]);
    ASSERT_EQ(shown.size(), written.size()) << lines[i] << "\n" << real[i];
    // id, feature, requirement, status, the error text as written (the
    // first rows are those that fail on every Linux machine); what was found
    // of the same shape; the machine and the time of that run.
    for (std::size_t f : {0u, 1u, 2u, 3u, 5u}) EXPECT_EQ(shown[f], written[f]) << "line " << i << ", field " << f;
    EXPECT_EQ(shape(Ordered::parse(shown[4])), shape(Ordered::parse(written[4]))) << lines[i] << "\n" << real[i];
    EXPECT_FALSE(shown[6].empty());
    EXPECT_EQ(shown[7].size(), written[7].size()) << shown[7] << " " << written[7];
  }
}

TEST(Readme, TheTableIsShownAsPrinted) {
  std::vector<std::string> examples = fenced("### The table", "");
  ASSERT_EQ(examples.size(), 1u) << "the README's table";
  const std::vector<std::string> shown = split(examples[0], "\n");
  const CheckRun run = fennick_check({});
  ASSERT_EQ(run.status, 1) << run.err;
  const std::vector<std::string> printed = split(run.out, "\n");
  ASSERT_EQ(shown.size(), printed.size()) << examples[0] << "\n" << run.out;
  // The headings, the columns' widths, every row's feature and requirement,
  // a status in each, and the verdict, as printed; what was found and which
  // of memory, disk and benchmark are met is this machine's.
  EXPECT_EQ(table_cells(shown[0], shown[1]), table_cells(printed[0], printed[1]));
  EXPECT_EQ(shown[1].substr(0, shown[1].rfind(' ')), printed[1].substr(0, printed[1].rfind(' ')));
  for (std::size_t i = 2; i + 2 < printed.size(); ++i) {
    const std::vector<std::string> a = table_cells(shown[i], shown[1]), b = table_cells(printed[i], printed[1]);
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_TRUE(a[2] == "erreicht" || a[2] == "nicht erreicht") << shown[i];
  }
  EXPECT_EQ(shown[shown.size() - 2], "");
  EXPECT_EQ(shown.back(), printed.back());
}

}  // namespace
}  // namespace fennick::e2e
