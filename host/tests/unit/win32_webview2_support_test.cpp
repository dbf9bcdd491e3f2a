// What the Windows shell computes without a WebView2 runtime: sizes, the
// profile folder, content responses, web messages, text conversion, icons.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "content/handler.h"
#include "content/table.h"
#include "shell/webview.h"
#include "shell/webview2/profile.h"
#include "shell/webview2/web_exchange.h"
#include "shell/webview2/window_icon.h"
#include "shell/webview2/window_metrics.h"
#include "platform/win32/wide.h"

namespace fennick::wv2 {
namespace {

TEST(WebView2Support, InnerSizeScalesWithTheScreenResolution) {
  struct Case {
    double width, height;
    int dpi;
    PixelSize expected;
  };
  const Case cases[] = {
      {1920, 1080, 96, {1920, 1080}},  {1920, 1080, 120, {2400, 1350}}, {1920, 1080, 144, {2880, 1620}},
      {1920, 1080, 192, {3840, 2160}}, {1920, 1080, 168, {3360, 1890}}, {1001, 3, 120, {1251, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(scale_to_dpi(c.width, c.height, c.dpi), c.expected) << c.dpi;
}

TEST(WebView2Support, AWindowOfTheOuterSizeHasExactlyTheClientAreaAskedFor) {
  for (const PixelSize client : {PixelSize{800, 600}, PixelSize{640, 480}, PixelSize{300, 200}}) {
    const PixelSize outer = window_size_for_client(client, WS_OVERLAPPEDWINDOW, 0);
    EXPECT_GT(outer.height, client.height);  // at least the caption
    HWND hwnd = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, outer.width, outer.height, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(hwnd, nullptr);
    RECT r{};
    GetClientRect(hwnd, &r);
    DestroyWindow(hwnd);
    EXPECT_EQ((PixelSize{static_cast<int>(r.right), static_cast<int>(r.bottom)}), client);
  }
}

TEST(WebView2Support, ProfileFolderIsTheIdentifierUnderLocalAppData) {
  struct Case {
    std::wstring local;
    std::string identifier;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"C:\\Users\\Ana\\AppData\\Local", "fennick", L"C:\\Users\\Ana\\AppData\\Local\\fennick"},
      {L"C:\\Users\\Ana\\AppData\\Local\\", "fennick", L"C:\\Users\\Ana\\AppData\\Local\\fennick"},
      {L"D:\\Profile\\J\u00f6rg\\Local", "fennick", L"D:\\Profile\\J\u00f6rg\\Local\\fennick"},
      {L"", "fennick", L""},  // not determinable: the runtime's own default place
  };
  for (const auto& c : cases) EXPECT_EQ(user_data_folder(c.local, c.identifier), c.expected);
}

TEST(WebView2Support, LocalAppDataIsTheKnownFolder) {
  const std::wstring folder = local_app_data_folder();
  ASSERT_FALSE(folder.empty());
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string read_all(IStream* stream) {
  std::string out;
  char buffer[4096];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof(buffer), &got)) && got > 0) out.append(buffer, got);
  return out;
}

TEST(WebView2Support, RootRequestBecomesTheEntryPageWithItsHeadersAndBody) {
  const WebView::RequestHandler handler = [](std::string_view url) {
    return handle_content_request(content_table(), url);
  };
  const auto answer = handler("https://fennick.localhost/");
  ASSERT_TRUE(answer.ok());
  const WebResponseParts parts = web_response_parts(answer.value());
  EXPECT_EQ(parts.status, 200);
  EXPECT_EQ(parts.reason, L"OK");
  EXPECT_EQ(parts.headers, L"Content-Type: text/html\r\nAccess-Control-Allow-Origin: https://fennick.localhost");
  const auto direct = handle_content_request(content_table(), "https://fennick.localhost/");
  ASSERT_TRUE(direct.ok());
  EXPECT_EQ(parts.body, direct.value().body);

  auto stream = body_stream(parts.body);
  ASSERT_TRUE(stream.ok()) << stream.error();
  EXPECT_EQ(read_all(stream.value().get()), direct.value().body);
}

TEST(WebView2Support, BodyStreamKeepsEveryByte) {
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(i * 7));
  for (const std::string& body : {std::string(), std::string("\0\x01\xff", 3), bytes}) {
    auto stream = body_stream(body);
    ASSERT_TRUE(stream.ok()) << stream.error();
    EXPECT_EQ(read_all(stream.value().get()), body);
  }
}

TEST(WebView2Support, HeaderBlockIsOneLinePerHeaderAndNoneCanBeSmuggledIn) {
  EXPECT_EQ(header_block({{"Content-Type", "image/svg+xml"}, {"Access-Control-Allow-Origin", "https://a.localhost"}}),
            L"Content-Type: image/svg+xml\r\nAccess-Control-Allow-Origin: https://a.localhost");
  EXPECT_EQ(header_block({{"Content-Type", "text/html\r\nSet-Cookie: x=1"}}),
            L"Content-Type: text/htmlSet-Cookie: x=1");
  EXPECT_EQ(header_block({}), L"");
}

TEST(WebView2Support, PostedStringReachesTheBridgeExactlyWithItsDocument) {
  auto seen = posted_message({L"{\"cmd\":\"check_cpu\",\"callback\":1,\"error\":2}", L"https://fennick.localhost/"});
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->text, "{\"cmd\":\"check_cpu\",\"callback\":1,\"error\":2}");
  EXPECT_EQ(seen->source_url, "https://fennick.localhost/");

  // Non-ASCII text, a character outside the basic plane, an empty string.
  seen = posted_message({L"Gr\u00fc\u00dfe \U0001F600", L"https://fennick.localhost/?q=\u00e4"});
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->text,
            "Gr\xc3\xbc\xc3\x9f"
            "e \xf0\x9f\x98\x80");
  EXPECT_EQ(seen->source_url, "https://fennick.localhost/?q=\xc3\xa4");
  seen = posted_message({L"", L"https://fennick.localhost/"});
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->text, "");
}

TEST(WebView2Support, AnythingButAStringIsDropped) {
  EXPECT_FALSE(posted_message({std::nullopt, L"https://fennick.localhost/"}));
  EXPECT_TRUE(posted_message({L"{}", L"https://fennick.localhost/"}));
}

TEST(WebView2Support, TextCrossesTheUtf16BorderIntact) {
  const std::string samples[] = {"", "TAVIR - FENNICK", "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f",
                                 "\xf0\x9f\x98\x80 and \xe2\x82\xac", std::string("nul\0inside", 10)};
  for (const std::string& s : samples) EXPECT_EQ(narrow(widen(s)), s);
  // Ill-formed input on either side becomes U+FFFD instead of vanishing.
  EXPECT_EQ(widen("a\xff"
                  "b"),
            L"a\ufffdb");
  EXPECT_EQ(narrow(std::wstring(L"a") + wchar_t(0xd800) + L"b"),
            "a\xef\xbf\xbd"
            "b");
}

TEST(WebView2Support, IconPixelsAreReorderedForWindowsAndTransparentOnesMasked) {
  const std::vector<unsigned char> rgba = {0x10, 0x20, 0x30, 0xff, 0xa0, 0xb0, 0xc0, 0x00};
  EXPECT_EQ(bgra_from_rgba(rgba), (std::vector<unsigned char>{0x30, 0x20, 0x10, 0xff, 0xc0, 0xb0, 0xa0, 0x00}));

  // 18 x 2 pixels: rows of 18 bits are padded to 32. Transparent: (1,0),
  // (17,0) and (0,1).
  std::vector<unsigned char> pixels(18 * 2 * 4, 0xff);
  for (auto [x, y] : {std::pair{1, 0}, std::pair{17, 0}, std::pair{0, 1}}) pixels[(y * 18 + x) * 4 + 3] = 0;
  EXPECT_EQ(and_mask_from_rgba(pixels, 18, 2),
            (std::vector<unsigned char>{0x40, 0x00, 0x40, 0x00, 0x80, 0x00, 0x00, 0x00}));
}

TEST(WebView2Support, AnHresultReadsAsTheSystemErrorItWraps) {
  // One text for a system error, whether it came as a Win32 code or wrapped
  // in an HRESULT; any other HRESULT keeps its hexadecimal form.
  const std::string wrapped = system_error_text(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
  EXPECT_EQ(wrapped, system_error_text(std::uint32_t{ERROR_FILE_NOT_FOUND}));
  EXPECT_TRUE(wrapped.ends_with(" (os error 2)")) << wrapped;
  EXPECT_EQ(wrapped.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(system_error_text(0xA0F0BEEFu), "0xA0F0BEEF");
  const std::string other = system_error_text(0x80004002u);  // E_NOINTERFACE
  EXPECT_TRUE(other == "0x80004002" || other.ends_with(" (0x80004002)")) << other;
}

}  // namespace
}  // namespace fennick::wv2

#endif  // _WIN32
