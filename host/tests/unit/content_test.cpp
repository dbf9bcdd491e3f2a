// Resolution, lookup and typing of page requests, over a small fixture table
// compressed here with the real encoder (its types given by hand, as the
// generator of the real one decides them), plus every file of the real table
// served by its own address.
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "common/utf8.h"
#include "content/handler.h"
#include "content/lookup.h"
#include "content/mime.h"
#include "content/table.h"

namespace fennick {
namespace {

std::string compress(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

const std::string kEntryPage =
    "\n  <!DOCTYPE html><html lang=\"en\"><head><title>t</title></head><body><div id=\"app\"></div></body></html>";

constexpr const char* kHtml = "text/html";

class Fixture {
 public:
  Fixture() {
    add("/index.html", kEntryPage, kHtml);
    add("/assets/index-AAAAAAAA.css", "*,:before{box-sizing:border-box}");
    add("/assets/index-BBBBBBBB.js", "const a=1;export{a};");
    add("/assets/font-CCCCCCCC.woff2", std::string("wOF2\x00\x01\x00\x00rest", 12), "application/font-woff");
    add("/assets/font-DDDDDDDD.woff", std::string("wOFF\x00\x01\x00\x00rest", 12), "application/font-woff");
    add("/favicon.ico", std::string("\x00\x00\x01\x00\x01\x00", 6), "image/vnd.microsoft.icon");
    add("/favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    add("/docs/index.html", "<p>docs</p>", kHtml);
    add("/broken.html", "", kHtml);
    add("/about.html", "<b>about</b>", kHtml);
    // Each fallback beside the one before it, so their order shows.
    add("/guide.html", "<p>guide</p>", kHtml);
    add("/guide/index.html", "<p>guide folder</p>", kHtml);
    add("/notes", "plain notes");
    add("/notes.html", "<p>notes</p>", kHtml);
    // An XML document that names itself .svg, and one typed by its bytes alone.
    add("/drawing.svg", "<?xml version=\"1.0\"?><svg/>", "text/xml");
    add("/feed", "<?xml version=\"1.0\"?><rss/>", "text/xml");
    // A stream cut short: it must count as missing, not as an empty file.
    files_["/broken.html"].stream = compress(std::string(5000, 'x')).substr(0, 10);
    for (auto& [key, file] : files_) {
      entries_.push_back(ContentEntry{key.c_str(), reinterpret_cast<const unsigned char*>(file.stream.data()),
                                      file.stream.size(), file.type});
    }
  }
  std::span<const ContentEntry> table() const { return entries_; }
  // What the file at `key` holds, uncompressed.
  const std::string& data(const std::string& key) const { return data_.at(key); }

 private:
  struct File {
    std::string stream;
    const char* type;
  };
  void add(const std::string& key, const std::string& data, const char* type = nullptr) {
    data_[key] = data;
    files_[key] = {compress(data), type};
  }
  std::map<std::string, File> files_;  // sorted like the generated table
  std::map<std::string, std::string> data_;
  std::vector<ContentEntry> entries_;
};

struct Case {
  const char* url;
  const char* file;  // the key of the file that answers: each file's bytes are its own
  const char* mime;
};

TEST(ContentHandler, ResolvesRequestsToTableFiles) {
  Fixture fixture;
  const Case cases[] = {
      {"https://fennick.localhost/", "/index.html", "text/html"},
      {"https://fennick.localhost", "/index.html", "text/html"},
      {"https://fennick.localhost/index", "/index.html", "text/html"},
      {"https://fennick.localhost/about", "/about.html", "text/html"},
      {"https://fennick.localhost/docs", "/docs/index.html", "text/html"},
      {"https://fennick.localhost/guide", "/guide.html", "text/html"},
      {"https://fennick.localhost/notes", "/notes", "text/html"},
      // a missing script gets the entry page, typed by its bytes
      {"https://fennick.localhost/assets/missing-XXXXXXXX.js", "/index.html", "text/html"},
      // a missing .svg is typed by its extension alone
      {"https://fennick.localhost/assets/missing.svg", "/index.html", "image/svg+xml"},
      {"https://fennick.localhost/assets/index-AAAAAAAA.css?v=1", "/assets/index-AAAAAAAA.css", "text/css"},
      {"https://fennick.localhost/assets/index-AAAAAAAA.css#frag", "/assets/index-AAAAAAAA.css", "text/css"},
      {"https://fennick.localhost/assets/index-AAAAAAAA.css/", "/assets/index-AAAAAAAA.css", "text/css"},
      {"https://fennick.localhost/assets%2Findex-AAAAAAAA.css", "/assets/index-AAAAAAAA.css", "text/css"},
      {"https://fennick.localhost/assets\\index-BBBBBBBB.js", "/assets/index-BBBBBBBB.js", "text/javascript"},
      {"https://fennick.localhost//assets/./index-BBBBBBBB.js", "/assets/index-BBBBBBBB.js", "text/javascript"},
      {"https://fennick.localhost/x/../assets/index-BBBBBBBB.js", "/index.html", "text/html"},
      {"https://fennick.localhost/assets/font-CCCCCCCC.woff2", "/assets/font-CCCCCCCC.woff2", "application/font-woff"},
      {"https://fennick.localhost/assets/font-DDDDDDDD.woff", "/assets/font-DDDDDDDD.woff", "application/font-woff"},
      {"https://fennick.localhost/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon"},
      {"https://fennick.localhost/favicon.svg", "/favicon.svg", "image/svg+xml"},
      // a file's bytes give way to ".svg" asked for, and to nothing else
      {"https://fennick.localhost/drawing.svg", "/drawing.svg", "image/svg+xml"},
      {"https://fennick.localhost/drawing.svg%2F", "/drawing.svg", "text/xml"},
      {"https://fennick.localhost/feed", "/feed", "text/xml"},
      // without a type of its own, the extension asked for decides, as spelled
      {"https://fennick.localhost/assets/index-BBBBBBBB.js%2F", "/assets/index-BBBBBBBB.js", "text/html"},
      {"https://fennick.localhost/favicon.svg%2F", "/favicon.svg", "text/html"},
      {"https://fennick.localhost/broken.html", "/index.html", "text/html"},
      {"https://other.example/assets/index-BBBBBBBB.js", "/index.html", "text/html"},
      {"https://fennick.localhost/%E0%A4%A.js", "/index.html", "text/html"},
      {"https://fennick.localhost/ind%65x.html", "/index.html", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto response = handle_content_request(fixture.table(), c.url);
    ASSERT_TRUE(response.ok());
    EXPECT_EQ(response.value().body, fixture.data(c.file));
    EXPECT_EQ(response.value().status, 200);
    EXPECT_EQ(response.value().reason, "OK");
    ASSERT_EQ(response.value().headers.size(), 2u);
    EXPECT_EQ(response.value().headers[0], (std::pair<std::string, std::string>{"Content-Type", c.mime}));
    EXPECT_EQ(response.value().headers[1],
              (std::pair<std::string, std::string>{"Access-Control-Allow-Origin", "https://fennick.localhost"}));
  }
}

TEST(ContentHandler, ServesTheTablesBytes) {
  Fixture fixture;
  const std::pair<const char*, std::string> cases[] = {
      {"https://fennick.localhost/assets/index-AAAAAAAA.css", "*,:before{box-sizing:border-box}"},
      {"https://fennick.localhost/assets/font-CCCCCCCC.woff2", std::string("wOF2\x00\x01\x00\x00rest", 12)},
      {"https://fennick.localhost/about", "<b>about</b>"},
  };
  for (const auto& [url, body] : cases) {
    auto response = handle_content_request(fixture.table(), url);
    ASSERT_TRUE(response.ok()) << url;
    EXPECT_EQ(response.value().body, body) << url;
  }
}

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubpart) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain text longer than one word", "plain text longer than one word"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"abcdefgh\xFF", "abcdefgh" + r},
      {"abcdefg\xE2\x82Z", "abcdefg" + r + "Z"},  // cut short: one replacement
      {"\xED\xA0\x80", r + r + r},                // a surrogate
      {"\xC0\xAF", r + r},                        // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},        // beyond U+10FFFF
      {"0123456789abcdef\xC3", "0123456789abcdef" + r},
      {"x\x80\x80y", "x" + r + r + "y"},
      {"12345678\xC3\xA9"
       "12345678\xE0\x80"
       "tail",
       "12345678\xC3\xA9"
       "12345678" +
           r + r + "tail"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf8_lossy(in), out) << in;
}

TEST(ContentHandler, FailsOnlyWithoutAnEntryPage) {
  Fixture fixture;
  std::vector<ContentEntry> no_entry;
  for (const auto& e : fixture.table()) {
    if (std::string_view(e.key) != "/index.html") no_entry.push_back(e);
  }
  EXPECT_FALSE(handle_content_request(no_entry, "https://fennick.localhost/nothing").ok());
  EXPECT_TRUE(handle_content_request(no_entry, "https://fennick.localhost/favicon.svg").ok());
}

// Any page can ask for any path under the origin; the note about a miss goes
// to the terminal of whoever started us and must stay one line of plain text.
TEST(ContentHandler, NoteOnAMissShowsThePathWithUnprintableBytesEscaped) {
  Fixture fixture;
  const std::pair<const char*, const char*> cases[] = {
      {"https://fennick.localhost/assets/index-AAAAAAAA.css", ""},
      {"https://fennick.localhost/assets/missing.svg",
       "fennick: no page file for \"assets/missing.svg\", trying fallbacks\n"},
      {"https://fennick.localhost/a%1B%5B2J%1B]0;title%07b%0D%0Ac%00d%09e%7F",
       "fennick: no page file for \"a\\x1b[2J\\x1b]0;title\\x07b\\x0d\\x0ac\\x00d\\x09e\\x7f\", trying fallbacks\n"},
      // Bytes beyond ASCII too, after the lossy decoding made them UTF-8.
      {"https://fennick.localhost/gr%C3%B6%C3%9Fe%FF",
       "fennick: no page file for \"gr\\xc3\\xb6\\xc3\\x9fe\\xef\\xbf\\xbd\", trying fallbacks\n"},
  };
  for (const auto& [url, note] : cases) {
    ::testing::internal::CaptureStderr();
    const auto response = handle_content_request(fixture.table(), url);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), note) << url;
    EXPECT_TRUE(response.ok()) << url;
  }
}

TEST(RequestPath, DecodesAndSplitsLikeTheTable) {
  const std::pair<const char*, const char*> paths[] = {
      {"https://fennick.localhost/", "index.html"},
      {"https://fennick.localhost/a%2Fb", "a/b"},
      {"https://fennick.localhost/%zz%4", "%zz%4"},
      // Hex digits in either case, each digit on its own.
      {"https://fennick.localhost/a%2fb%c3%B6%Ae", "a/b\xC3\xB6\xEF\xBF\xBD"},
      {"https://fennick.localhost/%%41%g1%1g", "%A%g1%1g"},
      {"https://fennick.localhost/%FF%41",
       "\xEF\xBF\xBD"
       "A"},
      {"https://fennick.localhost/a?b#c", "a"},
      {"https://fennick.localhost/a#b?c", "a"},
      {"https://fennick.localhost/a//", "a/"},
      // Every spelling the origin check lets through yields the same path.
      {"https://FENNICK.localhost/assets/a.js", "assets/a.js"},
      {"https://fennick.localhost:443/assets/a.js", "assets/a.js"},
      {"HTTPS://user@fennick.localhost/assets/a.js", "assets/a.js"},
      // Another origin's address has no path here: the entry page.
      {"https://evil.example/https://fennick.localhost/a", "index.html"},
      {"https://fennick.localhost.evil/a", "index.html"},
  };
  for (auto [url, path] : paths) EXPECT_EQ(request_path(url), path) << url;

  const std::pair<const char*, const char*> keys[] = {
      {"index.html", "/index.html"}, {"a\\b", "/a/b"}, {"./a/./b/", "/a/b"},
      {"a/../b", "/a/../b"},         {"", "/"},        {"//", "/"},
  };
  for (auto [path, key] : keys) EXPECT_EQ(path_to_key(path), key) << path;
}

TEST(Mime, ExtensionTableAndSvgRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.bin", "application/octet-stream"},
      {"a.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"a.csv", "text/csv"},
      {"a.html", "text/html"},
      {"a.ico", "image/vnd.microsoft.icon"},
      {"a.js", "text/javascript"},
      {"a.mjs", "text/javascript"},
      {"a.json", "application/json"},
      {"a.jsonld", "application/ld+json"},
      {"a.mp4", "video/mp4"},
      {"a.rtf", "application/rtf"},
      {"a.svg", "image/svg+xml"},
      {"a.txt", "text/plain"},
      {"a.png", "text/html"},
      {"js", "text/javascript"},
      {"a.b/c", "text/html"},
      {"index-AbC.min.js", "text/javascript"},  // the last dot starts the extension
      {"index", "text/html"},
  };
  for (auto [path, mime] : cases) EXPECT_EQ(mime_from_extension(path), mime) << path;
  // .svg ignores the bytes; others prefer what the bytes say.
  EXPECT_EQ(choose_mime("x.svg", "text/html"), "image/svg+xml");
  EXPECT_EQ(choose_mime("x.js", "text/html"), "text/html");
  EXPECT_EQ(choose_mime("x.txt", nullptr), "text/plain");
}

TEST(Lookup, ExactKeysAndBrokenStreams) {
  Fixture fixture;
  const auto ico = lookup_content(fixture.table(), "/favicon.ico");
  ASSERT_TRUE(ico.has_value());
  EXPECT_EQ(ico->bytes, std::string("\x00\x00\x01\x00\x01\x00", 6));
  EXPECT_STREQ(ico->type, "image/vnd.microsoft.icon");
  EXPECT_TRUE(lookup_content(fixture.table(), "/favicon.svg").has_value());
  EXPECT_FALSE(lookup_content(fixture.table(), "/FAVICON.svg").has_value());
  EXPECT_FALSE(lookup_content(fixture.table(), "/favicon.sv").has_value());
  EXPECT_FALSE(lookup_content(fixture.table(), "/broken.html").has_value());
  const std::string big(3 << 20, 'z');  // grows far beyond the stored size
  const std::string stream = compress(big);
  auto out = brotli_decompress(reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, big);
  const std::string with_tail = stream + "x";
  EXPECT_FALSE(brotli_decompress(reinterpret_cast<const unsigned char*>(with_tail.data()), with_tail.size()));
}

TEST(Lookup, EachDecodeGivesExactlyItsOwnBytes) {
  // Decodes on one thread reuse their memory: a file must never come back with
  // bytes of an earlier, larger one, nor a broken stream with anything at all.
  std::string text;
  std::uint32_t seed = 1;
  while (text.size() < (200u << 10)) {  // beyond the first decode's memory, so it has to grow
    seed = seed * 1664525u + 1013904223u;
    text += static_cast<char>('a' + (seed >> 24) % 26);
  }
  const std::string big = compress(text);
  const std::string small = compress("short");
  const std::string empty = compress("");
  const std::pair<std::string, std::optional<std::string>> decodes[] = {
      {big, text},      {big, text},
      {small, "short"}, {big.substr(0, big.size() / 2), std::nullopt},
      {empty, ""},      {big + "x", std::nullopt},
      {small, "short"},
  };
  for (const auto& [stream, expected] : decodes) {
    const auto out = brotli_decompress(reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
    ASSERT_EQ(out.has_value(), expected.has_value()) << stream.size();
    if (out) {
      EXPECT_EQ(*out, *expected) << stream.size();
    }
  }
}

// Every file of the page build, asked for by its own address, comes back as
// it is in dist/ (which is well-formed UTF-8 throughout) with the type below:
// fonts and the icon by their leading bytes, the rest by their extension.
TEST(ContentTable, ServesEveryFileOfThePageBuildAsItIs) {
  namespace fs = std::filesystem;
  const std::map<std::string, std::string> kTypes = {
      {".css", "text/css"},
      {".html", "text/html"},
      {".ico", "image/vnd.microsoft.icon"},
      {".js", "text/javascript"},
      {".svg", "image/svg+xml"},
      {".woff", "application/font-woff"},
      {".woff2", "application/font-woff"},
  };
  const fs::path dist = FENNICK_DIST_DIR;
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    files["/" + fs::relative(entry.path(), dist).generic_string()] = data.str();
  }
  ASSERT_FALSE(files.empty());
  ASSERT_EQ(content_table().size(), files.size());
  std::string previous;
  for (const ContentEntry& e : content_table()) {
    SCOPED_TRACE(e.key);
    EXPECT_LT(previous, e.key);  // sorted, so lookups can bisect
    previous = e.key;
    ASSERT_TRUE(files.count(e.key));
    const auto type = kTypes.find(fs::path(e.key).extension().string());
    ASSERT_NE(type, kTypes.end());
    const auto response = handle_content_request(content_table(), std::string(kContentOrigin) + e.key);
    ASSERT_TRUE(response.ok());
    EXPECT_EQ(response.value().headers,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Content-Type", type->second}, {"Access-Control-Allow-Origin", "https://fennick.localhost"}}));
    EXPECT_EQ(response.value().body, files[e.key]);
  }
}

}  // namespace
}  // namespace fennick
