#include "app/check_report.h"

#include <algorithm>
#include <cstdio>

#include "common/utf8.h"

namespace fennick {
namespace {

using Ordered = nlohmann::ordered_json;

std::size_t display_width(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;  // one column per code point
  return n;
}

std::string pad(const std::string& s, std::size_t width) {
  return s + std::string(width > display_width(s) ? width - display_width(s) : 0, ' ');
}

std::string gib(const Ordered& kib) {
  if (!kib.is_number_unsigned()) return "–";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f GiB", static_cast<double>(kib.get<std::uint64_t>()) / 1048576.0);
  std::string out = buf;
  if (const auto dot = out.find('.'); dot != std::string::npos) out[dot] = ',';  // German decimal comma
  return out;
}

}  // namespace

std::string terminal_safe(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string valid = utf8_lossy(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto byte = static_cast<unsigned char>(valid[i]);
    if (byte < 0x20 || byte == 0x7f) {
      out.append("\\x").push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xf]);
    } else if (byte == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
      // U+0080 to U+009F: the C1 controls, which some terminals obey.
      const auto second = static_cast<unsigned char>(valid[++i]);
      out.append("\\u00").push_back(kHex[second >> 4]);
      out.push_back(kHex[second & 0xf]);
    } else {
      out.push_back(valid[i]);
    }
  }
  return out;
}

std::string found_text(const Ordered& found) {
  if (found.is_null()) return "–";
  if (found.is_boolean()) return found.get<bool>() ? "ja" : "nein";
  if (found.is_number_unsigned()) return std::to_string(found.get<std::uint64_t>());
  if (found.is_string()) return found.get<std::string>();
  // Appended piece by piece: GCC 12's restrict check misfires on "x" + string at -O3.
  const auto member = [&found](const char* name) {
    const auto it = found.find(name);
    return it != found.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  // The operating system and the architecture, each with its detail.
  if (const bool os = found.contains("platform"); os || found.contains("architecture")) {
    std::string out = member(os ? "platform" : "architecture");
    if (out.empty()) out = "–";
    const std::string detail = member(os ? "platform_version" : "bitness");
    if (!detail.empty()) out.append(os ? " " : ", ").append(detail).append(os ? "" : " Bit");
    return out;
  }
  if (found.contains("total_kib") && found.contains("free_kib")) {
    std::string out = gib(found["total_kib"]);
    return out.append(" (").append(gib(found["free_kib"])).append(" frei)");
  }
  return found.dump(-1, ' ', false, Ordered::error_handler_t::replace);
}

std::string format_table(const CheckOutcome& outcome) {
  const std::string h1 = "Prüfung", h2 = "Anforderung", h3 = "Status", h4 = "Gefunden";
  const std::size_t w3 = display_width("nicht erreicht");
  std::size_t w1 = display_width(h1), w2 = display_width(h2), w4 = display_width(h4);
  // Every cell but the headings comes from the page or a command.
  struct Cells {
    std::string feature, requirement, found;
  };
  std::vector<Cells> cells;
  for (const CheckRow& row : outcome.rows) {
    // Nothing found because the command failed: its reason is what helps.
    const bool failed = row.found.is_null() && row.error.is_string();
    cells.push_back({terminal_safe(row.feature), terminal_safe(row.requirement),
                     terminal_safe(failed ? row.error.get<std::string>() : found_text(row.found))});
    w1 = std::max(w1, display_width(cells.back().feature));
    w2 = std::max(w2, display_width(cells.back().requirement));
    w4 = std::max(w4, display_width(cells.back().found));
  }
  std::string out = pad(h1, w1) + "  " + pad(h2, w2) + "  " + pad(h3, w3) + "  " + h4 + "\n";
  out += std::string(w1, '-') + "  " + std::string(w2, '-') + "  " + std::string(w3, '-') + "  " +
         std::string(w4, '-') + "\n";
  for (std::size_t i = 0; i < outcome.rows.size(); ++i) {
    out += pad(cells[i].feature, w1) + "  " + pad(cells[i].requirement, w2) + "  " +
           pad(outcome.rows[i].status ? "erreicht" : "nicht erreicht", w3) + "  " + cells[i].found + "\n";
  }
  out += "\n" + terminal_safe(outcome.verdict) + "\n";
  return out;
}

std::string format_json(const CheckDocument& document) {
  Ordered rows = Ordered::array();
  if (document.outcome) {
    for (const CheckRow& row : document.outcome->rows) {
      rows.push_back({{"id", row.id.empty() ? Ordered() : Ordered(row.id)},
                      {"feature", row.feature},
                      {"requirement", row.requirement},
                      {"status", row.status},
                      {"found", row.found},
                      {"error", row.error}});
    }
  }
  const auto or_null = [](const std::string& text) { return text.empty() ? Ordered() : Ordered(text); };
  const Ordered doc = {{"schema", kReportSchema},
                       {"version", document.version},
                       {"time", document.time},
                       {"machine",
                        {{"name", or_null(document.machine.name)},
                         {"os", or_null(document.machine.os)},
                         {"os_version", or_null(document.machine.os_version)}}},
                       {"passed", document.outcome ? Ordered(document.outcome->passed) : Ordered()},
                       {"error", document.outcome ? Ordered() : Ordered(document.error)},
                       {"rows", std::move(rows)}};
  return doc.dump(-1, ' ', /*ensure_ascii=*/true, Ordered::error_handler_t::replace) + "\n";
}

std::string csv_field(std::string_view text) {
  std::string value = utf8_lossy(text);
  if (!value.empty() && std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos) {
    value.insert(0, 1, '\'');
  }
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out + "\"";
}

std::string format_csv(const CheckDocument& document) {
  std::string out = "\xEF\xBB\xBFid,feature,requirement,status,found,error,machine,time\r\n";
  if (!document.outcome) return out;
  const std::string machine = csv_field(document.machine.name), time = csv_field(document.time);
  for (const CheckRow& row : document.outcome->rows) {
    out += csv_field(row.id) + "," + csv_field(row.feature) + "," + csv_field(row.requirement) + "," +
           (row.status ? "true" : "false") + "," +
           csv_field(row.found.dump(-1, ' ', false, Ordered::error_handler_t::replace)) + "," +
           csv_field(row.error.is_string() ? row.error.get<std::string>() : std::string()) + "," + machine + "," +
           time + "\r\n";
  }
  return out;
}

}  // namespace fennick
