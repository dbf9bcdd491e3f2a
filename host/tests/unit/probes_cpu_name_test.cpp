// The processor verdict from PowerShell's printed answer: cleaning and the two
// patterns, over the printed names support staff actually see.
#include <gtest/gtest.h>

#include <string>

#include "common/utf8.h"
#include "probes/cpu_name.h"

namespace fennick {
namespace {

using namespace std::string_literals;

struct CpuCase {
  std::string printed;  // PowerShell's standard output, raw bytes
  std::string cleaned;
  bool ok;
};

// The table layout PowerShell prints for `Select-Object -Property Name`.
std::string as_table(const std::string& name) { return "\r\nName\r\n----\r\n" + name + "\r\n\r\n\r\n"; }

class CpuNameTest : public ::testing::TestWithParam<CpuCase> {};

TEST_P(CpuNameTest, CleansAndJudges) {
  const auto& c = GetParam();
  const std::string cleaned = clean_cpu_name(utf8_lossy(c.printed));
  EXPECT_EQ(cleaned, c.cleaned);
  EXPECT_EQ(cpu_name_qualifies(cleaned), c.ok) << cleaned;
}

INSTANTIATE_TEST_SUITE_P(
    PrintedNames, CpuNameTest,
    ::testing::Values(
        CpuCase{as_table("Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz"), "Intel(R) Core(TM) i58250U CPU @ 1.60GHz", true},
        CpuCase{as_table("Intel(R) Core(TM) i7-9750H"), "Intel(R) Core(TM) i79750H", true},
        CpuCase{as_table("Intel(R) Core(TM) i5-10210U"), "Intel(R) Core(TM) i510210U", true},
        CpuCase{as_table("Intel(R) Core(TM) i5-1035G1"), "Intel(R) Core(TM) i51035G1", true},
        CpuCase{as_table("11th Gen Intel(R) Core(TM) i7-1165G7"), "11th Gen Intel(R) Core(TM) i71165G7", true},
        CpuCase{as_table("13th Gen Intel(R) Core(TM) i9-13900H"), "13th Gen Intel(R) Core(TM) i913900H", true},
        CpuCase{as_table("Intel(R) Core(TM) Ultra 7 155H"), "Intel(R) Core(TM) Ultra 7 155H", true},
        CpuCase{as_table("INTEL(R) CORE(TM) I5-8250U"), "INTEL(R) CORE(TM) I58250U", true},
        CpuCase{as_table("Intel(R) Core(TM) i7-7700HQ"), "Intel(R) Core(TM) i77700HQ", false},
        CpuCase{as_table("Intel(R) Core(TM) i3-8130U"), "Intel(R) Core(TM) i38130U", false},
        CpuCase{as_table("Intel(R) Core(TM) m3-8100Y"), "Intel(R) Core(TM) m38100Y", false},
        CpuCase{as_table("Intel(R) Core(TM) 7 150U"), "Intel(R) Core(TM) 7 150U", false},
        CpuCase{as_table("Intel(R) Celeron(R) N4020"), "Intel(R) Celeron(R) N4020", false},
        CpuCase{as_table("AMD Ryzen 5 5500U with Radeon Graphics"), "AMD Ryzen 5 5500U with Radeon Graphics", true},
        CpuCase{as_table("AMD Ryzen 7 PRO 4750U with Radeon Graphics"), "AMD Ryzen 7 PRO 4750U with Radeon Graphics",
                true},
        CpuCase{as_table("AMD Ryzen 3 3250U with Radeon Graphics"), "AMD Ryzen 3 3250U with Radeon Graphics", false},
        CpuCase{as_table("AMD Ryzen AI 9 HX 370 w/ Radeon 890M"), "AMD Ryzen AI 9 HX 370 w/ Radeon 890M", false},
        CpuCase{as_table("AMD RYZEN 5 5600H"), "AMD RYZEN 5 5600H", false},
        // Nothing printed, or nothing but white space of any kind.
        CpuCase{"", "", false}, CpuCase{" \t\r\n\r\n\xC2\xA0\xE3\x80\x80\xC2\x85 \r\n", "", false},
        // Another layout: the name survives as long as the cleaning leaves it.
        CpuCase{"Name : Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz\r\n", "Intel(R) Core(TM) i58250U CPU @ 1.60GHz", true},
        // Bytes that are not UTF-8 become U+FFFD and nothing fails.
        CpuCase{as_table("Intel(R) Core(TM) i5-8250U \xFF\xC3"), "Intel(R) Core(TM) i58250U \xEF\xBF\xBD\xEF\xBF\xBD",
                true},
        CpuCase{"\0\xFE-AMD\xE2\x82 Ryzen 7"s,
                "\0\xEF\xBF\xBD"
                "AMD\xEF\xBF\xBD Ryzen 7"s,
                true},
        // Trimming is by Unicode White_Space: no-break and ideographic spaces
        // go, a zero-width space (not White_Space) stays.
        CpuCase{"\xC2\xA0\xE3\x80\x80"
                "AMD Ryzen 5\xE2\x80\xAF",
                "AMD Ryzen 5", true},
        CpuCase{"\xE2\x80\x8B"
                "AMD Ryzen 3",
                "\xE2\x80\x8B"
                "AMD Ryzen 3",
                false},
        // "Name" goes everywhere and case-sensitively, one pass from the left.
        CpuCase{"NaNameme: AMD Ryzen 9 name", "Name AMD Ryzen 9 name", true},
        // \s and \d are Unicode classes: a no-break space after Ryzen and
        // Arabic-Indic digits in the model number count.
        CpuCase{"AMD Ryzen\xC2\xA0"
                "5 5500U",
                "AMD Ryzen\xC2\xA0"
                "5 5500U",
                true},
        CpuCase{"Intel(R) Core(TM) i5-8\xD9\xA2\xD9\xA5\xD9\xA0U", "Intel(R) Core(TM) i58\xD9\xA2\xD9\xA5\xD9\xA0U",
                true},
        // Generation bounds of the Intel pattern.
        CpuCase{"Intel(R) Core(TM) i5-999", "Intel(R) Core(TM) i5999", false},
        CpuCase{"Intel(R) Core(TM) Ultra 5 12", "Intel(R) Core(TM) Ultra 5 12", false},
        CpuCase{"intel(r) core(tm) ultra 9 285k", "intel(r) core(tm) ultra 9 285k", true}));

}  // namespace
}  // namespace fennick
