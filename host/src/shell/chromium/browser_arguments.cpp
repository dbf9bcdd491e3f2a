#include "shell/chromium/browser_arguments.h"

#include <unistd.h>

#include <string_view>

namespace fennick::chromium {
namespace {

std::string percent_encode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string html_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string format_number(double v) {
  const long long whole = static_cast<long long>(v);
  return static_cast<double>(whole) == v ? std::to_string(whole) : std::to_string(v);
}

}  // namespace

std::vector<std::string> browser_arguments(const ChromiumOptions& options, const std::string& profile_dir) {
  std::vector<std::string> args = {
      "--remote-debugging-pipe",
      "--user-data-dir=" + profile_dir,
      "--app=data:text/html," + percent_encode("<title>" + html_escape(options.title) + "</title>"),
      "--window-size=" + format_number(options.width) + "," + format_number(options.height),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-default-apps",
      "--disable-domain-reliability",
      "--disable-client-side-phishing-detection",
      "--password-store=basic",
  };
  // A sandboxed frame stays in its parent's process: one of its own would
  // start its nested frames' requests before the host could hold them. The
  // browser takes only the last --disable-features, so there is one.
  constexpr std::string_view kDisable = "--disable-features=";
  std::string disabled = "IsolateSandboxedIframes";
  for (const auto& a : options.engine_args) {
    if (std::string_view(a).starts_with(kDisable)) {
      disabled += "," + a.substr(kDisable.size());
    } else {
      args.push_back(a);
    }
  }
  args.push_back(std::string(kDisable) + disabled);
  if (options.headless) {
    args.emplace_back("--headless");
    args.emplace_back("--disable-gpu");
  }
  if (::geteuid() == 0) {
    args.emplace_back("--no-sandbox");  // the browser refuses to run as root otherwise
    // ... and then warns about that flag in a bar above the page, taking
    // height from it; a person has nothing to do about it.
    if (!options.headless) args.emplace_back("--test-type");
  }
  return args;
}

}  // namespace fennick::chromium
