// ocr_page, ocr_load and ocr_status as the channel hands them over: the
// argument checks, recognition of drawn words, and missing language data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/identity.h"
#include "bridge/command_args.h"
#include "bridge/commands.h"
#include "recognition/recognizer.h"
#include "storage/text_store.h"
#include "command_support.h"

namespace leafwend {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using test::Bytes;
using test::Headers;

// `raw` set to false marks the body as JSON, which ocr_page has to refuse.
Call ocr_call(Headers headers, Bytes body, bool raw = true) {
  return test::raw_call("ocr_page", std::move(headers), std::move(body), raw);
}

// Runs `run` on a thread of its own and waits for it: a thread keeps the
// recognizer it started, and Tesseract's helper threads end with the thread,
// so none is left when later tests fork.
template <typename Run>
void on_own_thread(Run run) {
  // The join lets callers capture locals by reference and read what `run` wrote as soon as this
  // returns.
  std::thread(run).join();
}

// The 800 × 240 picture drawn at build time: "Leafwend" from (40, 90) and
// "한글 인식" from (40, 190) on their baselines, 56-point Nanum Gothic.
Bytes words_picture() {
  // A stream buffer iterator takes the bytes as they are, white space included. A picture that
  // cannot be opened gives an empty result, which the caller's size check turns into a failure.
  std::ifstream in(LEAFWEND_OCR_WORDS_PICTURE, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(OcrPageArgs, HeadersAndBodyAreCheckedInOrder) {
  // 4 × 2 pixels at one byte each need a body of 8 bytes, the length the cases use unless they
  // test sizes.
  const Headers good = {{"x-ocr-path", "/책/b.pdf"}, {"x-ocr-page", "3"}, {"x-ocr-width", "4"}, {"x-ocr-height", "2"}};
  // Both helpers change a copy, so each case differs from `good` only in what it names.
  const auto with = [&](const std::string& header, const std::string& value) {
    auto headers = good;
    headers[header] = value;
    return headers;
  };
  const auto without = [&](const std::string& header) {
    auto headers = good;
    headers.erase(header);
    return headers;
  };
  // One message serves for each way a number can be wrong: zero, too large, signed, padded with
  // spaces, or not made of ASCII digits. Only the header's name and the upper limit vary.
  const auto number_error = [](const std::string& header, const char* most) {
    return "invalid args `" + header + "` for command `ocr_page`: expected a whole number from 1 to " + most;
  };
  const auto missing = [](const std::string& header) {
    return "invalid args `" + header + "` for command `ocr_page`: command ocr_page missing required header " + header;
  };
  const std::string page_error = number_error("x-ocr-page", "2147483647");
  // The limit on a side does not bound the area: 32767 × 32767 would be over a thousand million
  // pixels. That is why the cases test the pixel count as a separate rule.
  const std::string width_error = number_error("x-ocr-width", "32767");
  const std::string height_error = number_error("x-ocr-height", "32767");
  struct Case {
    const char* name;
    Headers headers;
    std::size_t bytes;
    bool raw;
    std::string expected;  // the error, or "" when taken
  };
  // The limits are tried from both sides: 4096 × 4096 is exactly 16777216 pixels and is taken,
  // while 4097 × 4096 is 16781312 and is refused. The cases with a zero side send 0 bytes, which
  // agrees with the area, so only the check of the side itself can refuse them.
  const Case cases[] = {
      {"four headers and width × height bytes", good, 8, true, ""},
      {"headers in other letter cases",
       {{"X-OCR-Path", "/책/b.pdf"}, {"X-Ocr-Page", "3"}, {"x-OCR-width", "4"}, {"X-OCR-HEIGHT", "2"}}, 8, true, ""},
      {"the largest page number", with("x-ocr-page", "2147483647"), 8, true, ""},
      {"the longest side", [&] { auto h = with("x-ocr-width", "32767"); h["x-ocr-height"] = "1"; return h; }(), 32767,
       true, ""},
      {"16 megapixels", [&] { auto h = with("x-ocr-width", "4096"); h["x-ocr-height"] = "4096"; return h; }(),
       4096 * 4096, true, ""},
      {"a JSON body", good, 0, false, "invalid args for command `ocr_page`: expected raw bytes of grey pixels"},
      {"no path", without("x-ocr-path"), 8, true, missing("x-ocr-path")},
      {"no page", without("x-ocr-page"), 8, true, missing("x-ocr-page")},
      {"no width", without("x-ocr-width"), 8, true, missing("x-ocr-width")},
      {"no height", without("x-ocr-height"), 8, true, missing("x-ocr-height")},
      {"a similar header", [&] { auto h = without("x-ocr-width"); h["x-ocr-widths"] = "4"; return h; }(), 8, true,
       missing("x-ocr-width")},
      {"page 0", with("x-ocr-page", "0"), 8, true, page_error},
      {"page past 32 bits", with("x-ocr-page", "2147483648"), 8, true, page_error},
      {"page past 64 bits", with("x-ocr-page", "99999999999999999999"), 8, true, page_error},
      {"negative page", with("x-ocr-page", "-3"), 8, true, page_error},
      {"page with a plus", with("x-ocr-page", "+3"), 8, true, page_error},
      {"page with a space before", with("x-ocr-page", " 3"), 8, true, page_error},
      {"page with a space after", with("x-ocr-page", "3 "), 8, true, page_error},
      {"fractional page", with("x-ocr-page", "3.0"), 8, true, page_error},
      {"hexadecimal page", with("x-ocr-page", "0x3"), 8, true, page_error},
      {"empty page", with("x-ocr-page", ""), 8, true, page_error},
      {"fullwidth digit", with("x-ocr-page", "\xEF\xBC\x93"), 8, true, page_error},
      {"width 0", with("x-ocr-width", "0"), 0, true, width_error},
      {"width 32768", with("x-ocr-width", "32768"), 8, true, width_error},
      {"width 100000", with("x-ocr-width", "100000"), 8, true, width_error},
      {"height 0", with("x-ocr-height", "0"), 0, true, height_error},
      {"height 100000", with("x-ocr-height", "100000"), 8, true, height_error},
      // Refused before the body's length is looked at: no size is trusted unchecked.
      {"more than 16 megapixels", [&] { auto h = with("x-ocr-width", "4097"); h["x-ocr-height"] = "4096"; return h; }(),
       0, true, "invalid args for command `ocr_page`: 4097 × 4096 pixels is more than 16777216"},
      {"one byte short", good, 7, true,
       "invalid args for command `ocr_page`: expected 8 bytes for 4 × 2 grey pixels, got 7"},
      {"one byte over", good, 9, true,
       "invalid args for command `ocr_page`: expected 8 bytes for 4 × 2 grey pixels, got 9"},
      {"no pixels", good, 0, true, "invalid args for command `ocr_page`: expected 8 bytes for 4 × 2 grey pixels, got 0"},
      // The first fault found is the one answered.
      {"no path and width 0", [&] { auto h = without("x-ocr-path"); h["x-ocr-width"] = "0"; return h; }(), 8, true,
       missing("x-ocr-path")},
      {"page 0 and no height", [&] { auto h = without("x-ocr-height"); h["x-ocr-page"] = "0"; return h; }(), 8, true,
       page_error},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes body(c.bytes);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 37);
    const Call call = ocr_call(c.headers, body, c.raw);
    // `args.pixels` points into `call`, so `call` has to stay alive as long as the extracted
    // arguments are used.
    const auto extracted = ocr_page_args(call);
    // A case that should be taken has "" as its expected text, so an unwanted error fails here and
    // prints its message.
    if (const auto* error = std::get_if<ErrorAnswer>(&extracted)) {
      EXPECT_EQ(error->text, c.expected);
      continue;
    }
    // Only accepted calls get this far, so a case that expected an error fails at this point.
    ASSERT_EQ(c.expected, "");
    const auto& args = std::get<OcrPageArgs>(extracted);
    EXPECT_EQ(args.path, "/책/b.pdf");
    // The numbers are turned back into text and compared with the headers as sent. The lookup uses
    // the lower-case names, so the case with mixed letters also shows that header names match
    // whatever their case.
    EXPECT_EQ(std::to_string(args.page), header_value(call, "x-ocr-page"));
    EXPECT_EQ(std::to_string(args.width), header_value(call, "x-ocr-width"));
    EXPECT_EQ(std::to_string(args.height), header_value(call, "x-ocr-height"));
    // The call's own bytes, not a copy.
    EXPECT_EQ(args.pixels.data(), call.body.data());
    EXPECT_EQ(args.pixels.size(), c.bytes);
  }
}

// The three commands on a data folder of their own, with one book.
class OcrCommands : public test::CommandFixture {
 protected:
  // `dir_` comes from the base class, so it is ready before `book_` is initialised from it.
  OcrCommands() : book_(dir_.file("책/book.pdf", "%PDF-1.4\n")) {}

  // Works out where the recognised pages of this data folder go without creating anything, so
  // tests can check that a refused or failed call left no trace.
  fs::path texts() const { return dir_.path() / "data" / identity::kAppId / kTextsFolder; }

  // Sends the sizes as given and does not check them against `pixels`, so a test can send a body
  // of the wrong length. The command runs on the calling thread; a test that gets as far as
  // recognition has to wrap this in on_own_thread.
  std::string page(const std::string& path, std::uint32_t number, int width, int height, Bytes pixels) {
    const Headers headers = {{"x-ocr-path", path},
                             {"x-ocr-page", std::to_string(number)},
                             {"x-ocr-width", std::to_string(width)},
                             {"x-ocr-height", std::to_string(height)}};
    return run(ocr_call(headers, std::move(pixels)));
  }
  std::string load(const std::string& json_body) {
    return run(test::json_call("ocr_load", json_body));
  }
  // The path goes through the JSON library so that it is escaped correctly, whatever characters
  // the temporary folder's name holds.
  std::string load_book() { return load(Json{{"path", book_}}.dump()); }
  std::string status() { return run(test::json_call("ocr_status", "{}")); }
  std::string hold(const std::string& json_body) { return run(test::json_call("ocr_hold", json_body)); }

  std::string book_;
};

// ocr_page and ocr_status have to share a kind of thread, since a recognizer belongs to the thread
// that started it.
TEST_F(OcrCommands, RunOnTheThreadsTheBridgeNames) {
  EXPECT_EQ(run_on("ocr_page"), RunOn::Background);
  EXPECT_EQ(run_on("ocr_status"), RunOn::Background);
  EXPECT_EQ(run_on("ocr_load"), RunOn::Worker);
  EXPECT_EQ(run_on("ocr_hold"), RunOn::Main);
}

TEST_F(OcrCommands, HoldAnswersAndItsArgumentErrors) {
  // Only the answers matter here. No page is recognised in this test, so even the longest hold
  // delays nothing.
  const std::string ms_error = "error: invalid args `ms` for command `ocr_hold`: ";
  const struct {
    const char* body;
    std::string expected;
  } cases[] = {
      {R"({"ms":300})", "null"},
      {R"({"ms":0})", "null"},
      // Longer holds are cut to the longest; huge numbers never overflow the clock.
      {R"({"ms":18446744073709551615})", "null"},
      {"{}", ms_error + "command ocr_hold missing required key ms"},
      {R"({"ms":-1})", ms_error + "expected a non-negative integer"},
      {R"({"ms":1.5})", ms_error + "expected a non-negative integer"},
      {R"({"ms":"300"})", ms_error + "expected a non-negative integer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(hold(c.body), c.expected);
  }
}

TEST_F(OcrCommands, AHeldRecognitionAnswersOnlyOnceTheHoldIsOver) {
  std::string text;
  // Shows first that the language data is found, so a failure further down is about the hold and
  // not about a missing recognizer.
  on_own_thread([&] { EXPECT_EQ(status(), R"({"available":true})"); });
  // Taken before the hold is asked for. If the clock were read afterwards, the measured time could
  // fall just short of 400 ms although the hold was kept.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(hold(R"({"ms":400})"), "null");
  // An all-white page has no words, so the whole answer is known in advance and can be compared as
  // text.
  on_own_thread([&] { text = page(book_, 1, 60, 40, Bytes(60 * 40, 0xFF)); });
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  EXPECT_EQ(text, R"({"height":40,"page":1,"width":60,"words":[]})");
}

TEST_F(OcrCommands, RecognisesDrawnWordsWithTheirBoxesAndStoresThePage) {
  const Bytes picture = words_picture();
  // One grey byte per pixel makes 192000 bytes. Without this check a missing picture would show up
  // only as an argument error from ocr_page.
  ASSERT_EQ(picture.size(), 800u * 240u);
  std::string text;
  on_own_thread([&] {
    EXPECT_EQ(status(), R"({"available":true})");
    text = page(book_, 7, 800, 240, picture);
  });
  // Parsing without exceptions turns an error answer into a discarded value, which is not an
  // object, so the next line fails and prints the answer itself.
  const auto answer = Json::parse(text, nullptr, false);
  ASSERT_TRUE(answer.is_object()) << text;
  EXPECT_EQ(answer["page"], 7);
  EXPECT_EQ(answer["width"], 800);
  EXPECT_EQ(answer["height"], 240);
  // Keyed by text, so the checks below do not depend on the order in which the words are answered.
  // If a word came twice, the later one would be kept.
  std::map<std::string, Json> words;
  for (const auto& word : answer["words"]) words[word["text"].get<std::string>()] = word;
  ASSERT_TRUE(words.contains("Leafwend")) << text;
  // The word's ink: from x 40, capitals about 40 pixels tall standing on y 90.
  const auto& leafwend = words["Leafwend"];
  // The margins allow for small differences in where the recognizer draws its boxes. The left edge
  // may lie from 36 to 52 and the top from 40 to 56. The right and bottom edges are checked as x +
  // w, from 270 to 310, and y + h, from 86 to 98.
  EXPECT_NEAR(leafwend["x"].get<int>(), 44, 8) << text;
  EXPECT_NEAR(leafwend["y"].get<int>(), 48, 8) << text;
  EXPECT_NEAR(leafwend["x"].get<int>() + leafwend["w"].get<int>(), 290, 20) << text;
  EXPECT_NEAR(leafwend["y"].get<int>() + leafwend["h"].get<int>(), 92, 6) << text;
  EXPECT_GE(leafwend["conf"].get<int>(), 60);
  EXPECT_LE(leafwend["conf"].get<int>(), 100);
  // Korean on the second line, the first word left of the second.
  ASSERT_TRUE(words.contains("한글") && words.contains("인식")) << text;
  // The second baseline is at 190, and the bottom edge may lie from 187 to 207, which leaves room
  // for strokes that reach below the line.
  EXPECT_NEAR(words["한글"]["y"].get<int>() + words["한글"]["h"].get<int>(), 197, 10) << text;
  EXPECT_LT(words["한글"]["x"].get<int>() + words["한글"]["w"].get<int>(), words["인식"]["x"].get<int>()) << text;

  // The next open finds the page as it was answered, in the book's own file.
  EXPECT_EQ(Json::parse(load_book()), Json::array({answer}));
  // The file's name is derived from the book's path and its file facts together, so it is worked
  // out here with the same functions instead of being written down.
  const auto facts = std::get<FileFacts>(file_info(book_));
  EXPECT_TRUE(fs::is_regular_file(texts() / (book_key(book_, facts) + ".json")));
}

TEST_F(OcrCommands, BlankPageIsStoredWithNoWords) {
  on_own_thread([&] {
    // A page without words is still kept. The load below then answers an entry with an empty list,
    // which differs from the bare [] given for a book with no recognised page.
    EXPECT_EQ(page(book_, 2, 60, 40, Bytes(60 * 40, 0xFF)), R"({"height":40,"page":2,"width":60,"words":[]})");
  });
  EXPECT_EQ(load_book(), R"([{"height":40,"page":2,"width":60,"words":[]}])");
}

// These calls run on the test's own thread because each is refused before a recognizer would be
// started.
TEST_F(OcrCommands, ArgumentsAndTheBookAreCheckedBeforeRecognition) {
  // A missing book would answer os error 2 if it were looked at.
  EXPECT_EQ(page("/nonexistent/b.pdf", 1, 4, 2, Bytes(7)),
            "error: invalid args for command `ocr_page`: expected 8 bytes for 4 × 2 grey pixels, got 7");
  // With the right number of bytes the arguments pass, and the book becomes the next thing to
  // fail.
  EXPECT_EQ(page("/nonexistent/b.pdf", 1, 4, 2, Bytes(8)), "error: No such file or directory (os error 2)");
  // The path exists but is a folder, which gets a message of its own.
  EXPECT_EQ(page(dir_.path().string(), 1, 4, 2, Bytes(8)), "error: 파일이 아닙니다: " + dir_.path().string());
  EXPECT_FALSE(fs::exists(texts()));
}

TEST_F(OcrCommands, LoadAnswers) {
  EXPECT_EQ(load("{}"), "error: invalid args `path` for command `ocr_load`: command ocr_load missing required key path");
  EXPECT_EQ(load(R"({"path":3})"), "error: invalid args `path` for command `ocr_load`: expected a string");
  EXPECT_EQ(load(R"({"path":"/nonexistent/b.pdf"})"), "error: No such file or directory (os error 2)");
  // Nothing recognised yet, and nothing created by looking.
  EXPECT_EQ(load_book(), "[]");
  // Looks at the whole data folder, not just the texts in it: loading must not create even the
  // parent.
  EXPECT_FALSE(fs::exists(dir_.path() / "data"));
}

// Each folder is tried on a new thread, which starts without a recognizer. On that thread the data
// is missing at first and then found, so a failed start must not be remembered.
TEST_F(OcrCommands, MissingLanguageDataIsAnAnswerAndIsSoughtAgain) {
  const test::TempDir empty;
  test::TempDir english_only;
  // With only the English file present the answer must be the same as with none, which shows that
  // one language is not enough.
  fs::create_symlink(LEAFWEND_TESSDATA_ENG, english_only.path() / "eng.traineddata");
  const std::string missing = std::string("error: ") + kRecognitionDataMissing;
  const std::string unavailable = Json{{"available", false}, {"message", kRecognitionDataMissing}}.dump();
  for (const fs::path& data : {empty.path(), english_only.path()}) {
    SCOPED_TRACE(data);
    on_own_thread([&] {
      {
        // The variable is changed only inside this block. The main thread is waiting in the join
        // meanwhile, and the old setting is back before the last status call.
        test::ScopedEnv tessdata("TESSDATA_PREFIX", data.c_str());
        EXPECT_EQ(status(), unavailable);
        // Has to fail with the same message that ocr_status gives, and the status after it has to
        // be unchanged by the attempt.
        EXPECT_EQ(page(book_, 1, 60, 40, Bytes(60 * 40, 0xFF)), missing);
        EXPECT_EQ(status(), unavailable);
      }
      // Found once it is where Tesseract looks, on the same thread.
      EXPECT_EQ(status(), R"({"available":true})");
    });
  }
  // The failed recognitions stored nothing, not even an empty page.
  EXPECT_FALSE(fs::exists(texts()));
}

}  // namespace
}  // namespace leafwend
