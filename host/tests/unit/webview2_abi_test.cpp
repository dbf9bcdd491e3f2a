// The shell's hand-written WebView2 declarations held against the published
// table in host/tests/webview2-abi.json: every declared method at the slot the
// runtime calls it through, counted through all its bases, with the published
// number of parameters; every base complete; every IID as published. The
// headers are read as text, the way a reviewer reads them, so that the test
// needs no Windows compiler and covers every declaration, not a chosen few.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using json = nlohmann::json;

// Reads the shell's headers as text, picks out interfaces and IID constants with regular
// expressions and compares them with the published JSON table. parse merges what the headers
// declare into one Declarations, problems turns each disagreement into a line of text, and the
// tests look at those lines. The real headers must give no line, while planted edits to in-memory
// copies must give the expected ones, which shows that the comparison notices them. The table is
// parsed once and shared; the headers are read afresh for each planted edit. kTests must stay
// above kShell, which is built from it during initialisation.
const std::string kTests = FENNICK_TEST_SOURCE;
const std::string kShell = kTests + "/../src/shell/webview2/";
const char* const kHeaders[] = {"com_events.h", "com_interfaces.h", "com_versions.h"};

// A file that cannot be opened gives an empty string and no error here. For a header this shows up
// later as missing interfaces, for the table as a JSON parse exception.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Method {
  std::string name;
  std::size_t parameters = 0;
  // Has one entry per parameter, so its size is also the parameter count.
  std::vector<bool> floating;  // per parameter: passed as a floating-point value
};

struct Interface {
  std::string base;
  std::vector<Method> methods;
};

// A pointer to a double is passed as an address, so any '*' makes the answer false: "double
// zoomFactor" is floating, "double* zoomFactor" is not. The word boundaries keep longer
// identifiers that merely contain "double" or "float" from matching.
bool is_floating(std::string type) {
  static const std::regex word(R"(\b(double|float)\b)");
  return std::regex_search(type, word) && type.find('*') == std::string::npos;
}

// Cuts at every comma, which is enough for plain parameter lists without nested commas. A blank
// list returns early as no parameters; otherwise a list of spaces would count as one.
std::vector<std::string> split_parameters(const std::string& list) {
  std::vector<std::string> out;
  if (list.find_first_not_of(" \t\r\n") == std::string::npos) return out;
  std::string item;
  std::istringstream in(list);
  while (std::getline(in, item, ',')) out.push_back(item);
  return out;
}

// The interfaces a header declares (`struct ICoreWebView2... : Base { ... };`)
// with their methods in order, comments removed first.
void parse_interfaces(std::string text, std::map<std::string, Interface>& out) {
  text = std::regex_replace(text, std::regex(R"(//[^\n]*)"), "");
  // Requires a base after the name, so a forward declaration does not match and cannot replace the
  // full one in the map.
  static const std::regex head(R"(struct\s+(ICoreWebView2\w*)\s*:\s*(\w+)\s*\{)");
  static const std::regex method(R"(virtual\s+HRESULT\s+STDMETHODCALLTYPE\s+(\w+)\s*\(([^)]*)\))");
  for (std::sregex_iterator it(text.begin(), text.end(), head), end; it != end; ++it) {
    const std::size_t open = static_cast<std::size_t>(it->position(0) + it->length(0));
    // The first "};" ends the interface, as a method's "= 0;" does not contain it. Without one,
    // close is npos and the body runs to the end of the text.
    const std::size_t close = text.find("};", open);
    const std::string body = text.substr(open, close - open);
    Interface declared{(*it)[2], {}};
    for (std::sregex_iterator m(body.begin(), body.end(), method); m != end; ++m) {
      Method found{(*m)[1], 0, {}};
      for (const auto& parameter : split_parameters((*m)[2])) found.floating.push_back(is_floating(parameter));
      found.parameters = found.floating.size();
      declared.methods.push_back(found);
    }
    // Stored by name, so if an interface is declared twice, the one parsed last counts.
    out[(*it)[1]] = declared;
  }
}

// kIid constants: name to "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx".
void parse_iids(const std::string& text, std::map<std::string, std::string>& out) {
  static const std::regex constant(
      R"(constexpr\s+GUID\s+(kIid\w+)\s*=\s*\{\s*0x([0-9a-fA-F]+)\s*,\s*0x([0-9a-fA-F]+)\s*,\s*0x([0-9a-fA-F]+)\s*,\s*\{([^}]*)\}\s*\})");
  for (std::sregex_iterator it(text.begin(), text.end(), constant), end; it != end; ++it) {
    // Lower case and padded with zeros to the field's width, since the result is compared as plain
    // text: 0x5 as a byte becomes "05", and 0x28BE becomes "28be".
    auto hex = [](std::string digits, std::size_t width) {
      std::transform(digits.begin(), digits.end(), digits.begin(), [](unsigned char c) { return std::tolower(c); });
      return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
    };
    std::vector<std::string> bytes;
    const std::string tail = (*it)[5];
    static const std::regex byte(R"(0x([0-9a-fA-F]+))");
    for (std::sregex_iterator b(tail.begin(), tail.end(), byte); b != end; ++b) bytes.push_back(hex((*b)[1], 2));
    std::string iid = hex((*it)[2], 8) + "-" + hex((*it)[3], 4) + "-" + hex((*it)[4], 4) + "-";
    // The eight trailing bytes form two groups, so a dash goes in before the third: b8, 65, 3b and
    // so on become "b865-3b...". A constant with fewer or more bytes gives a text of another
    // length, which then differs from the published one.
    for (std::size_t i = 0; i < bytes.size(); ++i) iid += (i == 2 ? "-" : "") + bytes[i];
    out[(*it)[1]] = iid;
  }
}

struct Declarations {
  std::map<std::string, Interface> interfaces;
  std::map<std::string, std::string> iids;
};

Declarations parse(const std::map<std::string, std::string>& headers) {
  Declarations d;
  // All headers go into the same maps before anything is compared, because an interface may extend
  // one from another header.
  for (const auto& [name, text] : headers) {
    parse_interfaces(text, d.interfaces);
    parse_iids(text, d.iids);
  }
  return d;
}

std::map<std::string, std::string> shell_headers() {
  std::map<std::string, std::string> out;
  for (const char* name : kHeaders) out[name] = read(kShell + name);
  return out;
}

const json& table() {
  // Parsed on the first call and kept, so the returned reference stays valid for the rest of the
  // run.
  static const json t = json::parse(read(kTests + "/webview2-abi.json"))["interfaces"];
  return t;
}

// The interface a kIid constant names: kIid + what follows "ICoreWebView2".
std::string interface_of(const std::string& constant) {
  // Drops "kIid". kIidCoreWebView2_4 leaves "CoreWebView2_4"; the table has no
  // "ICoreWebView2CoreWebView2_4", so the fallback gives "ICoreWebView2_4". The longer name is
  // tried first.
  const std::string rest = constant.substr(4);
  if (table().contains("ICoreWebView2" + rest)) return "ICoreWebView2" + rest;
  return "I" + rest;  // kIidCoreWebView2_4
}

// Slots before an interface's first own method, counted through its bases.
std::size_t first_slot(const std::string& name, const std::function<std::size_t(const std::string&)>& count,
                       const std::function<std::string(const std::string&)>& base_of) {
  // Every COM interface starts with the three IUnknown methods. An interface directly on
  // ICoreWebView2, with its 58 published methods, therefore starts at slot 3 + 58 = 61. The walk
  // up ends at IUnknown or at an empty base name, so the chain must reach one of them.
  std::size_t slot = 3;  // QueryInterface, AddRef, Release
  for (std::string b = base_of(name); b != "IUnknown" && !b.empty(); b = base_of(b)) slot += count(b);
  return slot;
}

// Everything in `d` that disagrees with the published table, one line each.
std::vector<std::string> problems(const Declarations& d) {
  std::vector<std::string> out;
  const json& published = table();
  std::map<std::string, bool> extended;
  // Notes which interfaces serve as a base. It must be filled before the main loop, which may meet
  // a base before the interfaces that extend it.
  for (const auto& [name, declared] : d.interfaces) extended[declared.base] = true;

  // A base that no header declares counts as zero methods and has an empty base name, which ends
  // the walk in first_slot. The slots then come out too low and are reported.
  auto declared_count = [&](const std::string& n) {
    auto it = d.interfaces.find(n);
    return it == d.interfaces.end() ? std::size_t{0} : it->second.methods.size();
  };
  auto declared_base = [&](const std::string& n) {
    auto it = d.interfaces.find(n);
    return it == d.interfaces.end() ? std::string() : it->second.base;
  };
  // The table is const, so looking up an absent key is not allowed. The main loop checks the
  // interface itself first; each base in the table other than IUnknown needs an entry of its own.
  auto published_count = [&](const std::string& n) { return published[n]["methods"].size(); };
  auto published_base = [&](const std::string& n) { return published[n]["base"].get<std::string>(); };

  for (const auto& [name, declared] : d.interfaces) {
    if (!published.contains(name)) {
      out.push_back(name + " is not in the published table");
      continue;
    }
    const json& methods = published[name]["methods"];
    if (declared.base != published_base(name))
      out.push_back(name + " extends " + declared.base + ", published: " + published_base(name));
    if (declared.methods.size() > methods.size())
      out.push_back(name + " declares " + std::to_string(declared.methods.size()) + " methods, published " +
                    std::to_string(methods.size()));
    // A declaration may stop early only if nothing lies behind it in the method table and the
    // runtime does not call into it. A missing tail in a base shifts every derived slot, and a
    // missing handler method leaves the runtime calling a slot that is not there.
    const bool implemented = name.ends_with("Handler") || name == "ICoreWebView2EnvironmentOptions";
    if ((extended[name] || implemented) && declared.methods.size() < methods.size())
      out.push_back(name + " is incomplete: " + std::to_string(declared.methods.size()) + " of " +
                    std::to_string(methods.size()) + " methods, and " +
                    (implemented ? "the runtime calls any of them" : "an interface extends it"));
    const std::size_t ours = first_slot(name, declared_count, declared_base);
    const std::size_t theirs = first_slot(name, published_count, published_base);
    for (std::size_t i = 0; i < declared.methods.size() && i < methods.size(); ++i) {
      const Method& m = declared.methods[i];
      const std::string what = name + "::" + m.name;
      const std::string expected = methods[i][0];
      if (m.name != expected) {
        out.push_back(what + " is declared where " + name + "::" + expected + " is published");
        // With the names out of step, comparing slots and parameters would only measure one method
        // against another.
        continue;
      }
      if (ours + i != theirs + i)
        out.push_back(what + " is called through slot " + std::to_string(ours + i) + ", published " +
                      std::to_string(theirs + i));
      // A table entry is a pair: the method's name, then the list of its parameter types.
      const json& types = methods[i][1];
      if (m.parameters != types.size()) {
        out.push_back(what + " takes " + std::to_string(m.parameters) + " parameters, published " +
                      std::to_string(types.size()));
        // The loop below indexes m.floating by the published parameters, so both counts must be
        // equal from here on.
        continue;
      }
      for (std::size_t p = 0; p < types.size(); ++p) {
        // Integers and floating-point values travel in different registers on x64, so a wrong kind
        // passes a wrong value even where the count is right.
        if (m.floating[p] != is_floating(types[p].get<std::string>()))
          out.push_back(what + ": parameter " + std::to_string(p + 1) + " is passed unlike the published " +
                        types[p].get<std::string>());
      }
    }
  }
  for (const auto& [constant, iid] : d.iids) {
    const std::string name = interface_of(constant);
    if (!published.contains(name))
      out.push_back(constant + " names no published interface");
    else if (published[name]["iid"] != iid)
      out.push_back(constant + " is " + iid + ", published " + published[name]["iid"].get<std::string>());
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

// Looks for part of a line, so an expected text may leave out the end of a message, as "is
// incomplete: 57 of 58" does.
bool mentions(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.find(text) != std::string::npos; });
}

// The headers with `from` replaced by `to` in `file` (which must hold it).
std::map<std::string, std::string> planted(const std::string& file, const std::string& from, const std::string& to) {
  auto headers = shell_headers();
  // Only the first occurrence is replaced. If the header's wording or spacing changes, the text is
  // no longer found, the expectation fails and the headers come back unchanged.
  const std::size_t at = headers[file].find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) headers[file].replace(at, from.size(), to);
  return headers;
}

TEST(WebView2Abi, EveryDeclarationMatchesThePublishedTable) {
  const Declarations d = parse(shell_headers());
  // What the shell needs at the least: the web view up to the version with
  // LaunchingExternalUriScheme, its controller, environment and handlers.
  for (const char* name : {"ICoreWebView2", "ICoreWebView2_4", "ICoreWebView2_18", "ICoreWebView2Controller4",
                           "ICoreWebView2Environment5", "ICoreWebView2EnvironmentOptions"})
    EXPECT_TRUE(d.interfaces.contains(name)) << name;
  // Headers that yield nothing would also yield no problems. This lower bound and the names above
  // keep the test from passing when the patterns stop matching.
  EXPECT_GE(d.iids.size(), 20u);
  const auto found = problems(d);
  EXPECT_TRUE(found.empty()) << joined(found);
}

// Each kind of fault a hand-written table invites, planted into the real
// headers, is found and named.
TEST(WebView2Abi, PlantedFaultsAreNamed) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> headers;
    std::vector<std::string> named;
  };
  // Dropping one method from ICoreWebView2 also moves what is built on it: add_DownloadStarting
  // goes from slot 75 to 74. The first case therefore expects messages about derived interfaces
  // too.
  const Case cases[] = {
      {"a base without its last method",
       planted("com_interfaces.h", "virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested", "// gone"),
       {"ICoreWebView2 is incomplete: 57 of 58",
        "ICoreWebView2_4::add_DownloadStarting is called through slot 74, published 75",
        "ICoreWebView2_18::add_LaunchingExternalUriScheme is called through slot 116, published 117"}},
      {"two methods swapped",
       planted("com_interfaces.h", "get_Source(LPWSTR* uri) = 0;\n  /* 2 */ virtual HRESULT STDMETHODCALLTYPE Navigate",
               "Navigate(LPWSTR* uri) = 0;\n  /* 2 */ virtual HRESULT STDMETHODCALLTYPE get_Source"),
       {"ICoreWebView2::Navigate is declared where ICoreWebView2::get_Source is published",
        "ICoreWebView2::get_Source is declared where ICoreWebView2::Navigate is published"}},
      {"a wrong IID",
       planted("com_events.h", "0x7a626017, 0x28be", "0x7a626017, 0x28bf"),
       {"kIidCoreWebView2_18 is 7a626017-28bf-49b2-b865-3ba2b3522d90, published "
        "7a626017-28be-49b2-b865-3ba2b3522d90"}},
      {"a method with a parameter too few",
       planted("com_interfaces.h", "put_ZoomFactor(double zoomFactor)", "put_ZoomFactor()"),
       {"ICoreWebView2Controller::put_ZoomFactor takes 0 parameters, published 1"}},
      {"a floating-point value declared as an integer",
       planted("com_interfaces.h", "put_RasterizationScale(double scale)", "put_RasterizationScale(int scale)"),
       {"ICoreWebView2Controller3::put_RasterizationScale: parameter 1 is passed unlike the published double"}},
      {"a handler the runtime calls without its method",
       planted("com_interfaces.h",
               "/* 0 */ virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) = 0;",
               ""),
       {"ICoreWebView2ExecuteScriptCompletedHandler is incomplete: 0 of 1"}},
  };
  for (const auto& c : cases) {
    const auto found = problems(parse(c.headers));
    // Further lines are allowed, since one planted edit can upset several declarations; only the
    // named ones must be among them.
    for (const auto& name : c.named)
      EXPECT_TRUE(mentions(found, name)) << c.what << ": " << name << "\n" << joined(found);
  }
}

}  // namespace

#endif
